// The preview page: shows the frames the host renders, one control per host
// variable, the mouse areas, failure keys, the modules' sounds and reloads.
'use strict';

const $ = (id) => document.getElementById(id);

// Counters the browser tests and the benchmark read.
const stats = { framesDrawn: 0, frame: 0, soundsStarted: [], log: [] };
window.preview = stats;

let areas = [];
const controls = new Map();        // variable id -> {variable, slider, number, raw, editedAt}

// ---- event log ---------------------------------------------------------
function log(kind, text) {
  stats.log.push({ kind, text });
  const item = document.createElement('li');
  const time = document.createElement('time');
  time.textContent = new Date().toLocaleTimeString();
  const label = document.createElement('span');
  label.className = 'kind kind-' + kind;
  label.textContent = kind;
  const body = document.createElement('span');
  body.textContent = text;
  item.append(time, label, body);
  const list = $('log');
  list.prepend(item);
  while (list.children.length > 200) list.lastChild.remove();
}
$('clear-log').addEventListener('click', () => { $('log').textContent = ''; });

// Every change carries the preview's own header: the server refuses changes
// without it (or a JSON body), which pages of other sites cannot send.
async function send(method, url, body) {
  const response = await fetch(url, { method, body, headers: { 'X-Panelhost': '1' } });
  let answer = {};
  try { answer = await response.json(); } catch (e) { /* empty body */ }
  if (!response.ok) log('error', answer.error || (method + ' ' + url + ' failed: ' + response.status));
  return { ok: response.ok, answer };
}

// ---- frames ------------------------------------------------------------
const canvas = $('panel');
const context = canvas.getContext('2d');
let pulling = false;               // the frame stream is being read
let zoomChoice = 'fit';

// Whole factors only, so every panel pixel is the same square of screen
// pixels; "fit" is the largest that fits the bench.
const maxZoom = 8;
function zoomFactor() {
  if (zoomChoice !== 'fit') return Number(zoomChoice);
  const room = $('panel-box').parentElement.clientWidth - 56;
  return Math.max(1, Math.min(maxZoom, Math.floor(room / canvas.width)));
}

function applyZoom() {
  const zoom = zoomFactor();
  canvas.style.width = (canvas.width * zoom) + 'px';
  canvas.style.height = (canvas.height * zoom) + 'px';
  snapToPixels();
  document.dispatchEvent(new CustomEvent('panel-zoom', { detail: zoom }));
}

// Sets the zoom to "fit" or a factor, or steps it by +1 or -1 from where it stands.
function setZoom(choice) {
  zoomChoice = String(choice);
  $('zoom').value = zoomChoice;
  applyZoom();
}
function stepZoom(by) { setZoom(Math.max(1, Math.min(maxZoom, zoomFactor() + by))); }

// Centring or a header of fractional height can leave the panel on part of a
// pixel, which blurs every gauge pixel; place it on whole screen pixels.
function snapToPixels() {
  const box = $('panel-box');
  const stage = box.parentElement;
  box.style.margin = '0';
  const rect = box.getBoundingClientRect();
  const room = stage.clientWidth - 56 - rect.width;       // 28 px padding each side
  const left = Math.max(0, Math.floor(room / 2));
  box.style.marginLeft = (left + Math.ceil(rect.left) - rect.left) + 'px';
  box.style.marginTop = (Math.ceil(rect.top) - rect.top) + 'px';
}
window.addEventListener('resize', applyZoom);
$('zoom').addEventListener('change', (e) => setZoom(e.target.value));
// The wheel over the panel zooms it, whole factors at a time.
$('panel-box').addEventListener('wheel', (e) => {
  e.preventDefault();
  stepZoom(e.deltaY < 0 ? 1 : -1);
}, { passive: false });

// What the user changes on the panel, for the session recorder.
function noteChange(kind, detail) {
  document.dispatchEvent(new CustomEvent('panel-change', { detail: { kind, ...detail } }));
}

// Reads the frame stream: one response that carries each new picture as the
// rectangle that changed, raw RGBA after a 20-byte header (length, frame
// number, panel size, rectangle; little-endian). The server skips pictures
// the page is too slow for, so none queue up here.
function drawFrameMessage(view, bytes) {
  const number = view.getUint32(4, true);
  const width = view.getUint16(8, true);
  const height = view.getUint16(10, true);
  const x = view.getUint16(12, true), y = view.getUint16(14, true);
  const w = view.getUint16(16, true), h = view.getUint16(18, true);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    applyZoom();
  }
  if (w > 0 && h > 0) {
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset + 20, w * h * 4);
    context.putImageData(new ImageData(pixels, w, h), x, y);
  }
  if (number === stats.frame) return;      // an idle stream's sign of life
  stats.frame = number;
  stats.framesDrawn++;
  $('frame-number').textContent = stats.frame;
}

async function streamFrames() {
  if (pulling) return;
  pulling = true;
  for (;;) {
    try {
      const response = await fetch('/api/frames', { cache: 'no-store' });
      if (!response.ok) throw new Error('frame stream answered ' + response.status);
      const reader = response.body.getReader();
      let pending = new Uint8Array(0);
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        let data = value;
        if (pending.length) {
          data = new Uint8Array(pending.length + value.length);
          data.set(pending);
          data.set(value, pending.length);
        }
        let at = 0;
        const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
        while (data.length - at >= 4) {
          const size = 4 + view.getUint32(at, true);
          if (data.length - at < size) break;
          drawFrameMessage(new DataView(data.buffer, data.byteOffset + at, size), data.subarray(at, at + size));
          at += size;
        }
        pending = data.slice(at);
      }
      throw new Error('frame stream ended');
    } catch (e) {
      setConnection('reconnecting', 'bad');
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

let fpsCount = 0;
setInterval(() => {
  $('fps').textContent = stats.framesDrawn - fpsCount;
  fpsCount = stats.framesDrawn;
}, 1000);

// ---- variables -----------------------------------------------------------
function format(value, decimals) { return Number(value).toFixed(decimals); }

// Sends the newest value, a few requests at a time: a browser takes far
// longer for a request's round trip than the host takes to answer it, so one
// at a time would cap the values, and so the frames, far below the frame
// rate. Values that come while every request is out replace each other.
// Requests in flight together may be taken out of order; each answer tells
// the order the host took it in, so once all are back the last value goes
// once more only when the host took an older one last.
function makeSender(method, url) {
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

function buildVariables(variables) {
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

function updateVariables(variables) {
  const known = variables.every((v) => controls.has(v.id)) && variables.length === controls.size;
  if (!known) { buildVariables(variables); return; }
  for (const variable of variables) {
    const entry = controls.get(variable.id);
    entry.variable.value = variable.value;
    showValue(entry, variable.value, false);
  }
}

// ---- failures ----------------------------------------------------------
function buildFailures(failures) {
  $('failures-card').hidden = failures.length === 0;
  const box = $('failures');
  box.textContent = '';
  for (const failure of failures) {
    const button = document.createElement('button');
    button.className = 'failure';
    button.textContent = failure.name;
    button.dataset.key = failure.key;
    button.setAttribute('aria-pressed', String(failure.raised));
    button.addEventListener('click', async () => {
      const raise = button.getAttribute('aria-pressed') !== 'true';
      const { ok } = await send('POST', '/api/failures/' + failure.key, raise ? '1' : '0');
      if (ok) {
        log('failure', failure.name + (raise ? ' raised' : ' cleared'));
        noteChange('failure', { key: failure.key, raised: raise });
      }
    });
    box.append(button);
  }
}

// ---- modules -----------------------------------------------------------
function buildModules(modules) {
  const list = $('modules');
  list.textContent = '';
  for (const module of modules) {
    const item = document.createElement('li');
    item.className = 'module';
    item.id = 'module-' + module.index;
    item.innerHTML = '<span class="module-version"></span><div class="module-name"></div>' +
      '<div class="module-path"></div><div class="module-error" hidden></div>';
    item.querySelector('.module-name').textContent = module.gauge;
    item.querySelector('.module-path').textContent = module.path;
    showModule(item, module);
    list.append(item);
  }
}

function showModule(item, module) {
  item.querySelector('.module-version').textContent = 'v' + module.version;
  item.dataset.version = module.version;
  const error = item.querySelector('.module-error');
  error.hidden = !module.error;
  error.textContent = module.error ? module.error + ' — still running the last good version' : '';
}

// ---- mouse areas -------------------------------------------------------
function panelPoint(event) {
  const rect = canvas.getBoundingClientRect();
  return {
    x: Math.floor((event.clientX - rect.left) * canvas.width / rect.width),
    y: Math.floor((event.clientY - rect.top) * canvas.height / rect.height),
  };
}

function areaAt(point) {
  return areas.find((a) => point.x >= a.x && point.x < a.x + a.w && point.y >= a.y && point.y < a.y + a.h);
}

canvas.addEventListener('mousemove', (event) => {
  const point = panelPoint(event);
  const area = areaAt(point);
  $('hover-x').textContent = point.x;
  $('hover-y').textContent = point.y;
  $('hover-gauge').textContent = area ? area.gauge : 'none';
  $('hover-cursor').textContent = area ? area.cursor : '–';
  $('hover-help').textContent = area ? area.help : '–';
  $('hover-event').textContent = area ? area.event : '–';
  canvas.style.cursor = area ? 'pointer' : 'crosshair';
  const outline = $('area-outline');
  outline.hidden = !area;
  if (area) {
    const scale = canvas.getBoundingClientRect().width / canvas.width;
    Object.assign(outline.style, { left: area.x * scale + 'px', top: area.y * scale + 'px',
      width: area.w * scale + 'px', height: area.h * scale + 'px' });
  }
});
canvas.addEventListener('mouseleave', () => { $('area-outline').hidden = true; });
canvas.addEventListener('click', async (event) => {
  const point = panelPoint(event);
  noteChange('click', point);
  await send('POST', '/api/click?x=' + point.x + '&y=' + point.y, '');
});

// ---- sound -------------------------------------------------------------
let audio = null;                  // AudioContext, made on the first click of the switch
let muted = true;
const decoded = new Map();         // buffer id -> Promise<AudioBuffer>
const playing = new Map();         // buffer id -> {source, gain}
const volumes = new Map();         // buffer id -> hundredths of a decibel

function gainOf(volume) { return volume <= -10000 ? 0 : Math.pow(10, volume / 2000); }

$('sound-switch').addEventListener('click', () => {
  if (!audio) audio = new AudioContext();
  muted = !muted;
  if (!muted) audio.resume();
  $('sound-switch').setAttribute('aria-pressed', String(!muted));
  $('sound-label').textContent = muted ? 'Sound muted' : 'Sound on';
  for (const [id, voice] of playing) voice.gain.gain.value = muted ? 0 : gainOf(volumes.get(id) ?? 0);
});

function samplesOf(id) {
  if (!decoded.has(id)) {
    decoded.set(id, fetch('/api/sounds/' + id + '.wav')
      .then((r) => { if (!r.ok) throw new Error('sound ' + id + ' unavailable'); return r.arrayBuffer(); })
      .then((bytes) => audio.decodeAudioData(bytes)));
  }
  return decoded.get(id);
}

async function startSound(id) {
  if (!audio || muted) return;
  try {
    const buffer = await samplesOf(id);
    stopSound(id);
    const source = audio.createBufferSource();
    const gain = audio.createGain();
    source.buffer = buffer;
    gain.gain.value = gainOf(volumes.get(id) ?? 0);
    source.connect(gain).connect(audio.destination);
    source.onended = () => { if (playing.get(id)?.source === source) playing.delete(id); };
    playing.set(id, { source, gain });
    source.start();
  } catch (e) {
    decoded.delete(id);
    log('error', e.message);
  }
}

function stopSound(id) {
  const voice = playing.get(id);
  if (voice) { voice.source.stop(); playing.delete(id); }
}

function onSound(sound) {
  volumes.set(sound.buffer, sound.volume);
  const which = (sound.gauge ? sound.gauge + ' ' : '') + 'buffer ' + sound.buffer;  // the gauge that owns it
  if (sound.kind === 'started') {
    stats.soundsStarted.push(sound);
    log('sound', which + ' started at ' + (sound.volume / 100).toFixed(1) + ' dB' +
      (muted ? ' (muted here)' : ''));
    startSound(sound.buffer);
  } else if (sound.kind === 'volume') {
    const voice = playing.get(sound.buffer);
    if (voice && !muted) voice.gain.gain.value = gainOf(sound.volume);
    log('sound', which + (sound.volume <= -10000 ? ' muted' : ' volume ' + (sound.volume / 100).toFixed(1) + ' dB'));
  } else if (sound.kind === 'ended') {
    stopSound(sound.buffer);
  }
}

// ---- scenario player ---------------------------------------------------
let scrubbing = false;

function showScenario(scenario) {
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

function togglePlay() {
  if ($('scenario-card').hidden) return;
  const playing = $('scenario-play').getAttribute('aria-pressed') === 'true';
  send('POST', '/api/scenario/' + (playing ? 'pause' : 'play'), '');
}

// One preview frame back or forward in the flight; the player pauses.
async function stepScenario(frames) {
  if ($('scenario-card').hidden) return;
  const now = stats.scenario ? stats.scenario.time : 0;
  if (stats.scenario && stats.scenario.playing) await send('POST', '/api/scenario/pause', '');
  await send('POST', '/api/scenario/seek?value=' + Math.max(0, now + frames / 60).toFixed(4), '');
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

// ---- server events -----------------------------------------------------
function setConnection(text, kind) {
  const pill = $('connection');
  pill.textContent = text;
  pill.className = 'pill pill-' + kind;
}

async function loadState() {
  const response = await fetch('/api/state', { cache: 'no-store' });
  const state = await response.json();
  areas = state.areas;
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

function connect() {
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

applyZoom();
// Once every script of the page has run: the bench's and the compare card's
// listeners must hear the first state.
document.addEventListener('DOMContentLoaded', connect);
