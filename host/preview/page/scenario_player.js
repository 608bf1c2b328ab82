// The scenario player: play, pause, scrub, a frame at a time, speed, loop,
// and a CSV loaded from the user's disk.
import { $, stats } from './dom.js';
import { log } from './event_log.js';
import { send } from './api.js';
import { makeSender } from './variables.js';

let scrubbing = false;

export function showScenario(scenario) {
  $('scenario-card').hidden = !(scenario.duration > 0);
  $('scenario-name').textContent = scenario.name;
  const slider = $('scenario-time');
  slider.max = scenario.duration;
  if (!scrubbing) slider.value = scenario.time;
  $('scenario-now').textContent = scenario.time.toFixed(1);
  $('scenario-length').textContent = scenario.duration.toFixed(1);
  const play = $('scenario-play');
  play.setAttribute('aria-pressed', String(scenario.playing));
  play.textContent = scenario.playing ? '❚❚' : '▶';
  play.setAttribute('aria-label', scenario.playing ? 'Pause' : 'Play');
  if (document.activeElement !== $('scenario-speed')) $('scenario-speed').value = String(scenario.speed);
  $('scenario-loop').checked = scenario.loop;
  stats.scenario = scenario;
}

export function togglePlay() {
  if ($('scenario-card').hidden) return;
  const playing = $('scenario-play').getAttribute('aria-pressed') === 'true';
  send('POST', '/api/scenario/' + (playing ? 'pause' : 'play'), '');
}

// One preview frame back or forward in the flight; the player pauses.
export async function stepScenario(frames) {
  if ($('scenario-card').hidden) return;
  const now = stats.scenario ? stats.scenario.time : 0;
  if (stats.scenario && stats.scenario.playing) await send('POST', '/api/scenario/pause', '');
  // A step on plays what lies between, as playing would; a step back jumps.
  await send('POST', '/api/scenario/seek?value=' + Math.max(0, now + frames / 60).toFixed(4) +
    (frames > 0 ? '&through=1' : ''), '');
}

$('scenario-play').addEventListener('click', togglePlay);
$('scenario-back').addEventListener('click', () => stepScenario(-1));
$('scenario-forward').addEventListener('click', () => stepScenario(1));
$('scenario-speed').addEventListener('change', (e) => send('POST', '/api/scenario/speed?value=' + e.target.value, ''));
$('scenario-loop').addEventListener('change', (e) => send('POST', '/api/scenario/loop?value=' + (e.target.checked ? 1 : 0), ''));
const seek = makeSender('POST', '/api/scenario/seek');
$('scenario-time').addEventListener('input', (e) => { scrubbing = true; seek(e.target.value); });
$('scenario-time').addEventListener('change', () => { scrubbing = false; });
$('scenario-file').addEventListener('change', async (e) => {
  const file = e.target.files[0];
  if (!file) return;
  if (file.size > 65536) {
    log('error', file.name + ' is ' + file.size + ' bytes; the page sends at most 64 KiB. Play a longer log with ' +
      '`panelhost serve --scenario ' + file.name + '`');
    e.target.value = '';
    return;
  }
  const { ok, answer } = await send('PUT', '/api/scenario', await file.text());
  if (ok) log('scenario', file.name + ' loaded');
  for (const warning of (ok && answer.warnings) || []) log('warning', file.name + ': ' + warning);
  e.target.value = '';
});
