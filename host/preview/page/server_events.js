// The page's link to the host: the state fetched on every (re)connection,
// and the event stream that tells of changes, sounds, clicks and reloads.
import { $ } from './dom.js';
import { log } from './event_log.js';
import { setConnection } from './connection_status.js';
import { streamFrames } from './frame_stream.js';
import { buildVariables, updateVariables } from './variables.js';
import { buildFailures } from './failures.js';
import { buildModules } from './module_list.js';
import { setAreas } from './mouse_areas.js';
import { onSound } from './sound.js';
import { showScenario } from './scenario_player.js';

// Fetches the whole state and tells the other parts of the page
// ('panel-state'); then makes sure the frames stream.
export async function loadState() {
  const response = await fetch('/api/state', { cache: 'no-store' });
  const state = await response.json();
  setAreas(state.areas);
  buildVariables(state.variables);
  buildFailures(state.failures);
  buildModules(state.modules);
  showRenderError(state.render_error);
  showScenario(state.scenario);
  document.dispatchEvent(new CustomEvent('panel-state', { detail: state }));
  streamFrames();
}

function showRenderError(text) {
  $('render-error').hidden = !text;
  $('render-error').textContent = text ? 'Drawing failed: ' + text : '';
}

export function connect() {
  const events = new EventSource('/api/events');
  // The state is fetched anew on every (re)connection; a failed fetch tries again.
  const load = () => loadState().catch(() => setTimeout(load, 1000));
  events.onopen = () => { setConnection('live', 'ok'); load(); };
  events.onerror = () => {
    setConnection('reconnecting', 'bad');
    // The browser retries a dropped stream by itself but gives up on a refused
    // one (a busy server answers 503, e.g. while a closed page's slot is freed).
    if (events.readyState === EventSource.CLOSED) setTimeout(connect, 1000);
  };
  const on = (type, handler) => events.addEventListener(type, (e) => handler(JSON.parse(e.data)));
  on('variables', updateVariables);
  on('sound', onSound);
  on('failures', buildFailures);
  on('scenario', showScenario);
  on('render-error', (data) => showRenderError(data.error));
  on('host', (host) => document.dispatchEvent(new CustomEvent('host-choices', { detail: host })));
  on('click', (click) => {
    log('click', click.hit
      ? click.area.gauge + ' at ' + click.x + ',' + click.y + ' sent ' + click.area.event +
        (click.effect ? ' — ' + click.effect : '')
      : 'at ' + click.x + ',' + click.y + ' hit no area');
  });
  on('layout', async (layout) => {
    log(layout.loaded ? 'module' : 'error', layout.loaded
      ? 'layout ' + layout.file + ' reloaded'
      : 'layout ' + layout.file + ' not reloaded: ' + layout.error);
    await loadState();
  });
  on('module', async (module) => {
    log(module.loaded ? 'module' : 'error', module.loaded
      ? module.gauge + ' reloaded (v' + module.version + ')'
      : module.gauge + ' not reloaded: ' + module.error);
    await loadState();
    const item = $('module-' + module.index);
    if (item && module.loaded) { item.classList.remove('flash'); void item.offsetWidth; item.classList.add('flash'); }
  });
}
