// The session recorder: the session as a scenario CSV, a row per change,
// with the time since Record was pressed; variables by raw id (raw values),
// failure:KEY columns and the click column. Rows hold only what changed; the
// player and `fly` move a variable linearly between its rows.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { controls } from './variables.js';
import { bench } from './bench.js';

function startRecording() {
  const start = performance.now();
  const values = new Map();
  for (const [id, entry] of controls) values.set(id, Number(entry.variable.value));
  bench.recording = { start, rows: [{ time: 0, values }], names: new Map([...controls].map(([id, c]) => [id, c.variable.name])) };
}

function recordChange(change) {
  const recording = bench.recording;
  if (!recording) return;
  const time = (performance.now() - recording.start) / 1000;
  const row = { time };
  if (change.kind === 'variable') { row.values = new Map([[change.id, change.value]]); recording.names.set(change.id, change.name); }
  if (change.kind === 'failure') row.failure = [change.key, change.raised ? 1 : 0];
  if (change.kind === 'click') row.click = change.x + ':' + change.y;
  recording.rows.push(row);
}

export function recordingCsv(recording) {
  const ids = [...recording.names.keys()].sort((a, b) => a - b);
  const keys = [...new Set(recording.rows.filter((r) => r.failure).map((r) => r.failure[0]))].sort((a, b) => a - b);
  const lines = ['# recorded in the panel preview; columns by raw variable id: ' +
    ids.map((id) => id + ' ' + recording.names.get(id)).join(', ')];
  lines.push(['time', ...ids, ...keys.map((k) => 'failure:' + k), 'click'].join(','));
  for (const row of recording.rows) {
    const cells = [row.time.toFixed(3)];
    for (const id of ids) cells.push(row.values && row.values.has(id) ? String(row.values.get(id)) : '');
    for (const k of keys) cells.push(row.failure && row.failure[0] === k ? String(row.failure[1]) : '');
    cells.push(row.click || '');
    lines.push(cells.join(','));
  }
  return lines.join('\n') + '\n';
}

// Hands the browser a file to save.
export function download(name, blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

document.addEventListener('panel-change', (e) => recordChange(e.detail));
$('record').addEventListener('click', () => {
  const button = $('record');
  if (!bench.recording) {
    startRecording();
    button.setAttribute('aria-pressed', 'true');
    button.textContent = '■ Stop';
    log('record', 'recording the session');
    return;
  }
  const csv = recordingCsv(bench.recording);
  bench.lastRecording = csv;
  bench.recording = null;
  button.setAttribute('aria-pressed', 'false');
  button.textContent = '● Record';
  download('session.csv', new Blob([csv], { type: 'text/csv' }));
  log('record', 'session saved as session.csv (' + (csv.split('\n').length - 3) + ' rows)');
});
