// The live element table: each element's value, angle, state, failure
// action and what its value callback cost in the last update, with a box to
// hide it from the preview; above it, each gauge's cost in that update.
import { send } from './api.js';
import { bench } from './bench.js';
import { drawCalibration } from './overlays.js';
import { saveState } from './page_state.js';

export function elementKey(e) { return e.gauge_index + '/' + e.index; }

export function elementLabel(e) { return e.gauge + ' #' + e.index + ' ' + e.kind; }

function showElements(elements) {
  bench.elements = elements;
  const body = document.querySelector('#elements tbody');
  if (body.children.length !== elements.length) {
    body.textContent = '';
    for (const e of elements) {
      const row = document.createElement('tr');
      row.dataset.element = elementKey(e);
      row.innerHTML = '<td><input type="checkbox"></td>' + '<td></td>'.repeat(9);
      const box = row.querySelector('input');
      box.setAttribute('aria-label', 'show ' + elementLabel(e));
      box.addEventListener('change', () => showElement(e.gauge_index, e.index, box.checked));
      body.append(row);
    }
  }
  elements.forEach((e, i) => {
    const cells = body.children[i].children;
    const text = [e.gauge, e.index, e.kind, e.variable || '–', e.kind === 'static image' ? '–' : e.value.toFixed(3),
      e.kind === 'needle' ? e.angle.toFixed(2) + '°' : '–',
      e.kind === 'icon' ? e.state + ' of ' + e.states : '–', e.failure || '–', costText(e.cost, e.cost_unit)];
    text.forEach((t, c) => { if (cells[c + 1].textContent !== String(t)) cells[c + 1].textContent = t; });
    const box = cells[0].firstChild;
    if (document.activeElement !== box) box.checked = e.shown;
  });
  showGaugeCosts(elements);
  drawCalibration();
}

// "1234 instructions"; natively a timing, "5.2 µs", which varies from update to update.
function costText(cost, unit) {
  if (cost === null || cost === undefined) return '–';
  return unit === 'ns' ? (cost / 1000).toFixed(1) + ' µs' : cost + ' instr.';
}

function showGaugeCosts(elements) {
  const totals = new Map();
  for (const e of elements) if (e.cost_unit) totals.set(e.gauge_index, e);
  const parts = [...totals.values()].map((e) => e.gauge + ' ' + costText(e.gauge_cost, e.cost_unit));
  const native = elements.some((e) => e.cost_unit === 'ns');
  const text = parts.length ? 'last update: ' + parts.join(', ') +
    (native ? ' (native: timings, which vary from run to run)' : ' (guest instructions)') : '';
  const line = document.getElementById('gauge-costs');
  if (line.textContent !== text) line.textContent = text;
}

async function showElement(gauge, index, shown) {
  await send('POST', '/api/elements/' + gauge + '/' + index + '?shown=' + (shown ? 1 : 0), '');
  await refreshElements();
  saveState();
}

export async function refreshElements() {
  try {
    const response = await fetch('/api/elements', { cache: 'no-store' });
    if (response.ok) showElements(await response.json());
  } catch (e) { /* the connection pill tells */ }
}
// Polled while the page is in view: cheap, and live without a stream of its own.
setInterval(() => { if (!document.hidden) refreshElements(); }, 250);
