// The event log at the side of the page: newest first, the last 200 kept.
import { $, stats } from './dom.js';

export function log(kind, text) {
  stats.log.push({ kind, text });
  const item = document.createElement('li');
  const time = document.createElement('time');
  time.textContent = new Date().toLocaleTimeString();
  const label = document.createElement('span');
  label.className = 'kind kind-' + kind;
  label.textContent = kind;
  const body = document.createElement('span');
  body.textContent = text;
  item.append(time, label, body);
  const list = $('log');
  list.prepend(item);
  while (list.children.length > 200) list.lastChild.remove();
}
$('clear-log').addEventListener('click', () => { $('log').textContent = ''; });
