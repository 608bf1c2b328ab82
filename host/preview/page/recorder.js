// The session recorder: the session as a scenario CSV, with the time since
// Record was pressed; named variables by name in their unit, others by raw
// id in raw units, failure:KEY columns and the click column. The player and
// `fly` move a variable linearly between its rows, so each change is written
// as two rows at the same time, the value before and the value after: a
// value typed in jumps on replay as it jumped live, instead of ramping from
// the row before.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { controls } from './variables.js';
import { bench } from './bench.js';

// How a variable is written: its column's header and its value in that column.
export function columnFor(variable) {
  // A variable the host's table does not name goes by its id ("0x8D").
  const id = variable.hex.toLowerCase();
  const named = variable.name.toLowerCase() !== id && variable.name !== 'var_' + variable.hex;
  return named ? { header: variable.name, scale: variable.control.scale } : { header: variable.hex, scale: 1 };
}

function startRecording() {
  const start = performance.now();
  const values = new Map();
  const columns = new Map();
  for (const [id, entry] of controls) {
    values.set(id, Number(entry.variable.value));
    columns.set(id, columnFor(entry.variable));
  }
  bench.recording = { start, rows: [{ time: 0, values }], columns, current: new Map(values) };
}

function recordChange(change) {
  const recording = bench.recording;
  if (!recording) return;
  const time = (performance.now() - recording.start) / 1000;
  if (change.kind === 'variable') {
    const entry = controls.get(change.id);
    if (!recording.columns.has(change.id) && entry) recording.columns.set(change.id, columnFor(entry.variable));
    if (recording.current.has(change.id))
      recording.rows.push({ time, values: new Map([[change.id, recording.current.get(change.id)]]) });
    recording.rows.push({ time, values: new Map([[change.id, change.value]]) });
    recording.current.set(change.id, change.value);
    return;
  }
  const row = { time };
  if (change.kind === 'failure') row.failure = [change.key, change.raised ? 1 : 0];
  if (change.kind === 'click') row.click = change.x + ':' + change.y;
  recording.rows.push(row);
}

// A value in its column's unit, without the float noise of the scaling.
export function cellValue(raw, scale) {
  const value = Number(raw) * scale;
  return scale === 1 ? String(value) : String(Number(value.toPrecision(12)));
}

// `columns`: variable id -> {header, scale} (value in the column = raw * scale).
export function recordingCsv(recording) {
  const ids = [...recording.columns.keys()].sort((a, b) => a - b);
  const keys = [...new Set(recording.rows.filter((r) => r.failure).map((r) => r.failure[0]))].sort((a, b) => a - b);
  const lines = ['# recorded in the panel preview; variables by name in their unit, unnamed ones by raw id'];
  lines.push(['time', ...ids.map((id) => recording.columns.get(id).header), ...keys.map((k) => 'failure:' + k), 'click'].join(','));
  for (const row of recording.rows) {
    const cells = [row.time.toFixed(3)];
    for (const id of ids) {
      cells.push(row.values && row.values.has(id) ? cellValue(row.values.get(id), recording.columns.get(id).scale) : '');
    }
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
