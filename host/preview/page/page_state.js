// The page's state over reloads and in links. Kept: zoom, overlays, hidden
// elements and variable values. A link carries the same as JSON in the URL's
// fragment and wins over the stored state.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { send } from './api.js';
import { zoomChoice, setZoom } from './panel_view.js';
import { controls } from './variables.js';
import { bench } from './bench.js';
import { elementKey, refreshElements } from './element_table.js';
import { drawAreas, drawCalibration } from './overlays.js';
import { copyText } from './save_and_copy.js';

const storageKey = 'panel-preview-state';

function currentState() {
  const variables = {};
  for (const [, entry] of controls) variables[entry.variable.name] = Number(entry.variable.value);
  return {
    zoom: zoomChoice,
    areas: $('show-areas').checked,
    calibration: $('show-calibration').checked,
    hidden: bench.elements.filter((e) => !e.shown).map(elementKey),
    variables,
  };
}

export function saveState() {
  if (!bench.restored) return;   // nothing to save before the saved state is back
  try { localStorage.setItem(storageKey, JSON.stringify(currentState())); } catch (e) { /* private mode */ }
}

function linkState() {
  if (location.hash.length < 2) return null;
  try { return JSON.parse(decodeURIComponent(location.hash.slice(1))); } catch (e) { log('error', 'the link holds no page state'); return null; }
}

async function restoreState(state) {
  let saved = linkState();
  if (!saved) { try { saved = JSON.parse(localStorage.getItem(storageKey) || 'null'); } catch (e) { saved = null; } }
  if (saved) {
    if (saved.zoom) setZoom(saved.zoom);
    $('show-areas').checked = !!saved.areas;
    $('show-calibration').checked = !!saved.calibration;
    for (const key of saved.hidden || []) {
      const [gauge, index] = key.split('/');
      await send('POST', '/api/elements/' + gauge + '/' + index + '?shown=0', '');
    }
    for (const [name, value] of Object.entries(saved.variables || {})) {
      const known = state.variables.find((v) => v.name === name);
      if (known && known.value !== value) await send('PUT', '/api/variables/' + known.id + '?value=' + value, '');
    }
  }
  bench.restored = true;
  await refreshElements();
  drawAreas();
}

$('show-areas').addEventListener('change', () => { drawAreas(); saveState(); });
$('show-calibration').addEventListener('change', () => { drawCalibration(); saveState(); });
document.addEventListener('panel-zoom', () => { drawAreas(); drawCalibration(); saveState(); });

$('copy-link').addEventListener('click', () => {
  const link = location.origin + location.pathname + '#' + encodeURIComponent(JSON.stringify(currentState()));
  history.replaceState(null, '', link);
  copyText(link, 'link');
});

document.addEventListener('panel-state', (e) => {
  bench.state = e.detail;
  if (!bench.restored) restoreState(e.detail);
  else { drawAreas(); refreshElements(); }
});
// Variable values change all the time; they are saved now and then and on leaving.
setInterval(saveState, 1000);
window.addEventListener('pagehide', saveState);
