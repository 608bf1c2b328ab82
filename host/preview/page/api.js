// Changes sent to the host, and what the user changed, for the recorder.
import { log } from './event_log.js';

// Every change carries the preview's own header: the server refuses changes
// without it (or a JSON body), which pages of other sites cannot send.
export async function send(method, url, body) {
  const response = await fetch(url, { method, body, headers: { 'X-Panelhost': '1' } });
  let answer = {};
  try { answer = await response.json(); } catch (e) { /* empty body */ }
  if (!response.ok) log('error', answer.error || (method + ' ' + url + ' failed: ' + response.status));
  return { ok: response.ok, answer };
}

// What the user changes on the panel, for the session recorder.
export function noteChange(kind, detail) {
  document.dispatchEvent(new CustomEvent('panel-change', { detail: { kind, ...detail } }));
}
