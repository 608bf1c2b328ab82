// The pill in the top bar that tells whether the page hears the host.
import { $ } from './dom.js';

export function setConnection(text, kind) {
  const pill = $('connection');
  pill.textContent = text;
  pill.className = 'pill pill-' + kind;
}
