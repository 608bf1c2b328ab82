// Save PNG, and "Copy as command": the `panelhost render` line that draws
// what the panel shows now.
import { $, stats } from './dom.js';
import { log } from './event_log.js';
import { canvas } from './panel_view.js';
import { controls } from './variables.js';
import { bench } from './bench.js';
import { download, columnFor, cellValue } from './recorder.js';

$('save-png').addEventListener('click', () => {
  canvas.toBlob((blob) => download('panel-frame-' + stats.frame + '.png', blob), 'image/png');
});

function shellWord(text) { return /^[\w@%+=:,./-]+$/.test(text) ? text : "'" + text.replace(/'/g, "'\\''") + "'"; }

function renderCommand() {
  const state = bench.state;
  const words = ['panelhost', 'render', ...(state ? state.render_args : [])];
  // Named variables by name in their unit, others by raw id in raw units.
  for (const [, entry] of controls) {
    const column = columnFor(entry.variable);
    words.push('--set', column.header + '=' + cellValue(entry.variable.value, column.scale));
  }
  for (const button of document.querySelectorAll('#failures .failure[aria-pressed=true]')) words.push('--fail', button.dataset.key);
  words.push('-o', 'panel.png');
  return words.map(shellWord).join(' ');
}

// Puts text on the clipboard, and below the panel in any case.
export async function copyText(text, what) {
  const line = $('command-line');
  line.hidden = false;
  line.textContent = text;
  try { await navigator.clipboard.writeText(text); log('copy', what + ' copied'); }
  catch (e) { log('copy', what + ' shown below the panel (the browser refused the clipboard)'); }
}
$('copy-command').addEventListener('click', () => { bench.command = renderCommand(); copyText(bench.command, 'command'); });
