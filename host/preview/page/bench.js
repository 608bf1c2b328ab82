// The designer's bench on top of the preview: the live element table and
// per-element hiding, the pixel inspector, overlays of the mouse areas and
// of needle calibration, keys, the session recorder, pictures and command
// lines, and the page's state kept over reloads and in links.
'use strict';

const bench = { elements: [], state: null, recording: null, lastRecording: '', restored: false };
stats.bench = bench;

// ---- element table -----------------------------------------------------
function elementKey(e) { return e.gauge_index + '/' + e.index; }

function elementLabel(e) { return e.gauge + ' #' + e.index + ' ' + e.kind; }

function showElements(elements) {
  bench.elements = elements;
  const body = document.querySelector('#elements tbody');
  if (body.children.length !== elements.length) {
    body.textContent = '';
    for (const e of elements) {
      const row = document.createElement('tr');
      row.dataset.element = elementKey(e);
      row.innerHTML = '<td><input type="checkbox"></td>' + '<td></td>'.repeat(8);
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
      e.kind === 'icon' ? e.state + ' of ' + e.states : '–', e.failure || '–'];
    text.forEach((t, c) => { if (cells[c + 1].textContent !== String(t)) cells[c + 1].textContent = t; });
    const box = cells[0].firstChild;
    if (document.activeElement !== box) box.checked = e.shown;
  });
  drawCalibration();
}

async function showElement(gauge, index, shown) {
  await send('POST', '/api/elements/' + gauge + '/' + index + '?shown=' + (shown ? 1 : 0), '');
  await refreshElements();
  saveState();
}

async function refreshElements() {
  try {
    const response = await fetch('/api/elements', { cache: 'no-store' });
    if (response.ok) showElements(await response.json());
  } catch (e) { /* the connection pill tells */ }
}
// Polled while the page is in view: cheap, and live without a stream of its own.
setInterval(() => { if (!document.hidden) refreshElements(); }, 250);

// ---- pixel inspector ---------------------------------------------------
function hex2(v) { return v.toString(16).padStart(2, '0'); }

function elementAt(point) {
  for (let i = bench.elements.length - 1; i >= 0; i--) {
    const e = bench.elements[i];
    if (e.drawn && point.x >= e.x && point.x < e.x + e.w && point.y >= e.y && point.y < e.y + e.h) return e;
  }
  return null;
}

canvas.addEventListener('mousemove', (event) => {
  const point = panelPoint(event);
  if (point.x < 0 || point.y < 0 || point.x >= canvas.width || point.y >= canvas.height) return;
  const [r, g, b] = context.getImageData(point.x, point.y, 1, 1).data;
  const colour = '#' + hex2(r) + hex2(g) + hex2(b);
  $('hover-colour').textContent = colour + ' (' + r + ', ' + g + ', ' + b + ')';
  $('hover-swatch').style.background = colour;
  const element = elementAt(point);
  $('hover-element').textContent = element ? elementLabel(element) : 'none';
});

// ---- overlays ----------------------------------------------------------
function currentZoom() { return canvas.getBoundingClientRect().width / canvas.width || 1; }

function drawAreas() {
  const overlay = $('areas-overlay');
  overlay.hidden = !$('show-areas').checked;
  overlay.textContent = '';
  if (overlay.hidden) return;
  const z = currentZoom();
  for (const a of areas) {
    const box = document.createElement('div');
    box.className = 'area-box';
    Object.assign(box.style, { left: a.x * z + 'px', top: a.y * z + 'px', width: a.w * z + 'px', height: a.h * z + 'px' });
    box.textContent = 'cursor ' + a.cursor + ' · help ' + a.help + ' · event ' + a.event;
    overlay.append(box);
  }
}

const svgNs = 'http://www.w3.org/2000/svg';
function svg(name, attributes, text) {
  const node = document.createElementNS(svgNs, name);
  for (const [k, v] of Object.entries(attributes)) node.setAttribute(k, v);
  if (text !== undefined) node.textContent = text;
  return node;
}

// Each table point as a tick from the needle's pivot at the point's bearing,
// labelled with its value, and the scale between neighbouring points as an
// arc with the value step per degree.
function drawCalibration() {
  const overlay = $('calibration-overlay');
  overlay.hidden = !$('show-calibration').checked;
  overlay.textContent = '';
  if (overlay.hidden) return;
  const z = currentZoom();
  overlay.setAttribute('width', canvas.width * z);
  overlay.setAttribute('height', canvas.height * z);
  for (const e of bench.elements.filter((n) => n.kind === 'needle' && n.table.length > 0)) {
    const cx = (e.pivot_x + 0.5) * z, cy = (e.pivot_y + 0.5) * z;
    const radius = Math.max(e.w, e.h, 40) / 2 * z;
    const at = (angle, r) => [cx + r * Math.cos(angle * Math.PI / 180), cy + r * Math.sin(angle * Math.PI / 180)];
    e.table.forEach(([value, angle], i) => {
      const [x0, y0] = at(angle, radius * 0.75);
      const [x1, y1] = at(angle, radius);
      const [tx, ty] = at(angle, radius + 12 * Math.min(z, 2));
      overlay.append(svg('line', { x1: x0, y1: y0, x2: x1, y2: y1, class: 'cal-point' }));
      overlay.append(svg('text', { x: tx, y: ty, class: 'cal-label' }, String(value)));
      if (i === 0) return;
      const [value0, angle0] = e.table[i - 1];
      let sweep = angle - angle0;
      if (sweep > 180) sweep -= 360;
      if (sweep < -180) sweep += 360;
      const [ax, ay] = at(angle0, radius * 0.9);
      const [bx, by] = at(angle, radius * 0.9);
      overlay.append(svg('path', { d: `M ${ax} ${ay} A ${radius * 0.9} ${radius * 0.9} 0 0 ${sweep > 0 ? 1 : 0} ${bx} ${by}`,
        class: 'cal-arc' }));
      const [mx, my] = at(angle0 + sweep / 2, radius * 0.62);
      const perDegree = sweep === 0 ? 0 : (value - value0) / Math.abs(sweep);
      overlay.append(svg('text', { x: mx, y: my, class: 'cal-scale' }, perDegree.toFixed(2) + '/°'));
    });
  }
}

$('show-areas').addEventListener('change', () => { drawAreas(); saveState(); });
$('show-calibration').addEventListener('change', () => { drawCalibration(); saveState(); });
document.addEventListener('panel-zoom', () => { drawAreas(); drawCalibration(); saveState(); });

// ---- keys --------------------------------------------------------------
document.addEventListener('keydown', (event) => {
  const target = event.target;
  const typing = target instanceof HTMLInputElement && target.type !== 'checkbox' && target.type !== 'range' ||
    target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;
  if (typing || event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.key === ' ') togglePlay();
  else if (event.key === 'ArrowLeft') stepScenario(-1);
  else if (event.key === 'ArrowRight') stepScenario(1);
  else if (event.key === '+' || event.key === '=') stepZoom(1);
  else if (event.key === '-' || event.key === '−') stepZoom(-1);
  else if (event.key === '?') { if ($('keys').open) $('keys').close(); else $('keys').showModal(); }
  else return;
  event.preventDefault();
});
$('show-keys').addEventListener('click', () => $('keys').showModal());

// ---- recorder ----------------------------------------------------------
// The session as a scenario CSV: a row per change, with the time since
// Record was pressed; variables by raw id (raw values), failure:KEY columns
// and the click column. Rows hold only what changed; the player and `fly`
// move a variable linearly between its rows.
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

function recordingCsv(recording) {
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

function download(name, blob) {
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

// ---- pictures and command lines ----------------------------------------
$('save-png').addEventListener('click', () => {
  canvas.toBlob((blob) => download('panel-frame-' + stats.frame + '.png', blob), 'image/png');
});

function shellWord(text) { return /^[\w@%+=:,./-]+$/.test(text) ? text : "'" + text.replace(/'/g, "'\\''") + "'"; }

// The `panelhost render` line that draws what the panel shows now.
function renderCommand() {
  const state = bench.state;
  const words = ['panelhost', 'render', ...(state ? state.render_args : [])];
  for (const [, entry] of controls) words.push('--set', entry.variable.hex + '=' + entry.variable.value);
  for (const button of document.querySelectorAll('#failures .failure[aria-pressed=true]')) words.push('--fail', button.dataset.key);
  words.push('-o', 'panel.png');
  return words.map(shellWord).join(' ');
}

async function copyText(text, what) {
  const line = $('command-line');
  line.hidden = false;
  line.textContent = text;
  try { await navigator.clipboard.writeText(text); log('copy', what + ' copied'); }
  catch (e) { log('copy', what + ' shown below the panel (the browser refused the clipboard)'); }
}
$('copy-command').addEventListener('click', () => { bench.command = renderCommand(); copyText(bench.command, 'command'); });

// ---- state over reloads and in links -----------------------------------
// Kept: zoom, overlays, hidden elements and variable values. A link carries
// the same as JSON in the URL's fragment and wins over the stored state.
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

function saveState() {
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
