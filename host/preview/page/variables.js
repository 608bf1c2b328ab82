// One slider and number field per host variable the modules use.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { send, noteChange } from './api.js';

export const controls = new Map();        // variable id -> {variable, slider, number, raw, editedAt}

function format(value, decimals) { return Number(value).toFixed(decimals); }

// Sends the newest value, a few requests at a time: a browser takes far
// longer for a request's round trip than the host takes to answer it, so one
// at a time would cap the values, and so the frames, far below the frame
// rate. Values that come while every request is out replace each other.
// Requests in flight together may be taken out of order; each answer tells
// the order the host took it in, so once all are back the last value goes
// once more only when the host took an older one last.
export function makeSender(method, url) {
  const maxInFlight = 3;
  let inFlight = 0;
  let pending = null;
  let last = null;
  let newestOrder = 0;      // highest order the host answered with
  let newestTaken = null;   // the value it took then
  function pump() {
    while (pending !== null && inFlight < maxInFlight) {
      const value = pending;
      pending = null;
      last = value;
      inFlight++;
      send(method, url + '?value=' + encodeURIComponent(value), '').then(({ ok, answer }) => {
        if (ok && answer.order > newestOrder) {
          newestOrder = answer.order;
          newestTaken = value;
        }
      }).catch((e) => log('error', e.message)).finally(() => {
        inFlight--;
        if (inFlight === 0 && pending === null && newestTaken !== last) {
          newestTaken = last;  // once: a failing request is not sent again and again
          pending = last;
        }
        pump();
      });
    }
  }
  return function push(raw) {
    pending = raw;
    pump();
  };
}

// The controls built anew, one per variable.
export function buildVariables(variables) {
  const box = $('variables');
  box.textContent = '';
  controls.clear();
  for (const variable of variables) {
    const c = variable.control;
    const row = document.createElement('div');
    row.className = 'variable';
    row.dataset.name = variable.name;
    row.innerHTML =
      '<div class="variable-head"><span class="variable-name"></span><span class="variable-id"></span>' +
      '<span class="variable-unit"></span></div>' +
      '<div class="variable-row"><input type="range"><input type="number"></div>' +
      '<div class="variable-raw"></div>';
    row.querySelector('.variable-name').textContent = variable.name;
    row.querySelector('.variable-id').textContent = variable.hex;
    row.querySelector('.variable-unit').textContent = c.unit || variable.unit;
    const slider = row.querySelector('input[type=range]');
    const number = row.querySelector('input[type=number]');
    for (const input of [slider, number]) {
      input.min = c.min; input.max = c.max; input.step = c.step;
      input.setAttribute('aria-label', variable.name);
    }
    slider.dataset.variable = variable.name;
    number.dataset.variable = variable.name;
    const entry = { variable, slider, number, raw: row.querySelector('.variable-raw'), editedAt: 0 };
    const push = makeSender('PUT', '/api/variables/' + variable.id);  // value in the URL: one packet
    const changed = (input) => {
      const shown = Number(input.value);
      if (!Number.isFinite(shown)) return;
      entry.editedAt = performance.now();
      if (input === slider) number.value = format(shown, c.decimals); else slider.value = shown;
      const raw = shown / c.scale;
      entry.raw.textContent = 'raw ' + format(raw, 2) + ' ' + variable.unit;
      variable.value = raw;
      noteChange('variable', { id: variable.id, name: variable.name, value: raw });
      push(raw);
    };
    slider.addEventListener('input', () => changed(slider));
    number.addEventListener('change', () => changed(number));
    controls.set(variable.id, entry);
    showValue(entry, variable.value, true);
    box.append(row);
  }
}

function showValue(entry, raw, force) {
  // Leave a control alone while the user is moving it.
  if (!force && performance.now() - entry.editedAt < 500) return;
  const c = entry.variable.control;
  const shown = raw * c.scale;
  entry.slider.value = shown;
  if (document.activeElement !== entry.number) entry.number.value = format(shown, c.decimals);
  entry.raw.textContent = 'raw ' + format(raw, 2) + ' ' + entry.variable.unit;
}

// New values from the host; a different set of variables builds the controls anew.
export function updateVariables(variables) {
  const known = variables.every((v) => controls.has(v.id)) && variables.length === controls.size;
  if (!known) { buildVariables(variables); return; }
  for (const variable of variables) {
    const entry = controls.get(variable.id);
    entry.variable.value = variable.value;
    showValue(entry, variable.value, false);
  }
}
