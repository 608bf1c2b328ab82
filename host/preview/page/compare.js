// Compare: the panel beside a second version of its modules (another build,
// the win32 build on the emulated CPU, another layout). The server runs
// `panelhost compare` on a scenario from this page and answers with its
// report and its contact sheet: A | B | difference.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { send } from './api.js';
import { bench } from './bench.js';
import { recordingCsv, columnFor } from './recorder.js';

// The panel as it stands, held for a second: every variable at its value,
// the failure keys in force raised; written as the recorder writes a session.
function currentStateCsv(state) {
  const values = new Map(state.variables.map((v) => [v.id, v.value]));
  const raised = state.failures.filter((f) => f.raised).map((f) => ({ time: 0, failure: [f.key, 1] }));
  return recordingCsv({ rows: [{ time: 0, values }, ...raised, { time: 1, values }],
    columns: new Map(state.variables.map((v) => [v.id, columnFor(v)])) });
}

function showCompareChoices(compare) {
  $('compare-card').hidden = !compare.available;
  const list = $('compare-suggestions');
  list.replaceChildren(...compare.suggestions.map((s) => {
    const button = document.createElement('button');
    button.className = 'link';
    button.textContent = s.label;
    button.title = s.b;
    button.addEventListener('click', () => { $('compare-b').value = s.b; $('compare-backend').value = s.backend; });
    return button;
  }));
}

function describeComparison(report) {
  const frames = report.frames;
  const lines = [];
  const [a, b] = [frames.a_size, frames.b_size];
  if (a.width !== b.width || a.height !== b.height)
    lines.push('sizes differ: A ' + a.width + '×' + a.height + ', B ' + b.width + '×' + b.height);
  const first = frames.first_difference;
  const largest = frames.largest_difference;
  if (first) {
    lines.push('frames differ from t=' + first.time.toFixed(2) + ' s (' + frames.differing_steps + ' of ' +
      report.steps + ' steps); largest difference ' + largest.difference + ' at ' + largest.x + ',' + largest.y +
      ' in ' + largest.gauge);
  } else {
    lines.push('frames identical (' + report.steps + ' steps)');
  }
  const events = report.events;
  lines.push(events.equal ? 'events equal (' + events.a + ')'
    : events.differences.length + ' events differ (A logged ' + events.a + ', B ' + events.b + ')');
  const sound = report.sound;
  lines.push(sound.equal ? 'sound identical' : 'sound differs from t=' + sound.first_difference.time.toFixed(4) +
    ' s, largest difference ' + sound.largest_difference.difference);
  return lines;
}

async function runComparison() {
  const b = $('compare-b').value.trim();
  if (!b) { log('error', 'name the second version to compare with'); return; }
  const recording = $('compare-flight').value === 'recording';
  if (recording && !bench.lastRecording) { log('error', 'no recorded session yet: press Record, then Stop'); return; }
  // Busy at once, before the first wait: the click has its answer on the page.
  const button = $('compare-run');
  button.disabled = true;
  $('compare-status').textContent = 'comparing…';
  $('compare-card').classList.remove('compare-equal', 'compare-different', 'compare-failed');
  // The last comparison's findings and sheet go at once: they are not this one's.
  $('compare-findings').replaceChildren();
  $('compare-sheet').hidden = true;
  $('compare-sheet').removeAttribute('src');
  const fail = (message) => {
    $('compare-card').classList.add('compare-failed');
    $('compare-status').textContent = 'comparison failed: ' + message;
  };
  try {
    const scenario = recording ? bench.lastRecording
      : currentStateCsv(await (await fetch('/api/state', { cache: 'no-store' })).json());
    const url = '/api/compare?b=' + encodeURIComponent(b) + '&backend=' + encodeURIComponent($('compare-backend').value);
    const { ok, answer } = await send('POST', url, scenario);
    if (!ok) { fail(answer.error || 'the server gave no reason'); return; }
    $('compare-card').classList.add(answer.equal ? 'compare-equal' : 'compare-different');
    $('compare-status').textContent = answer.equal ? 'EQUAL' : 'DIFFERENT';
    $('compare-findings').replaceChildren(...describeComparison(answer.report).map((text) => {
      const item = document.createElement('li');
      item.textContent = text;
      return item;
    }));
    const sheet = $('compare-sheet');
    sheet.hidden = !answer.sheet;
    if (answer.sheet) sheet.src = answer.sheet;
    log('compare', (answer.equal ? 'equal to ' : 'differs from ') + b);
  } catch (e) {
    fail(e.message);
    log('error', 'comparison failed: ' + e.message);
  } finally {
    button.disabled = false;
  }
}

$('compare-run').addEventListener('click', runComparison);
document.addEventListener('panel-state', (e) => { if (e.detail.compare) showCompareChoices(e.detail.compare); });
