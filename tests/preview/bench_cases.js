// Browser cases for the designer's bench: inspector, overlays, zoom, keys,
// recorder, pictures and command lines, the player on a long log, and the
// page's state over reloads and in links. They need a panel with elements
// and a scenario: the real modules.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const { sleep, waitFor } = require('./waiting');

function expectThat(condition, message) {
  if (!condition) throw new Error(message);
}

// A recorded log of five minutes at twenty rows a second (over 64 KiB): the
// airspeed climbs from 0 to 300 kt, power on, failure key 3 raised at 200 s.
function writeLongLog(file) {
  const rows = ['Time (s),airspeed (kt),power,failure:3'];
  for (let i = 0; i <= 6000; i++) rows.push((i / 20).toFixed(2) + ',' + (i / 20).toFixed(2) + ',1,' + (i === 4000 ? 1 : ''));
  fs.writeFileSync(file, rows.join('\n') + '\n');
  return { path: file, duration: 300, bytes: fs.statSync(file).size };
}

const api = (page, url) => page.evaluate(async (url) => (await fetch(url)).json(), url);
const post = (page, url) => page.evaluate(async (url) =>
  (await fetch(url, { method: 'POST', headers: { 'X-Panelhost': '1' } })).status, url);

async function canvasPixels(page, points) {
  return page.evaluate((points) => {
    const context = document.getElementById('panel').getContext('2d');
    return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
  }, points);
}

async function setAirspeed(page, knots) {
  await page.evaluate((k) => fetch('/api/variables/airspeed?value=' + k, { method: 'PUT', headers: { 'X-Panelhost': '1' } }), knots);
  await waitFor('the pointer at ' + knots + ' kt in the table', async () => {
    const elements = await api(page, '/api/elements');
    return elements.some((e) => e.variable === '0x3D' && e.kind === 'needle' && Math.abs(e.value - knots) < 1e-9);
  });
  await sleep(300);
}

// The panel sits at the top of the page; a case that clicked further down
// may have scrolled it partly out of view, where the mouse cannot reach.
async function hoverPanel(page, x, y) {
  await page.evaluate(() => window.scrollTo(0, 0));
  const box = await page.locator('#panel').boundingBox();
  const scale = box.width / await page.evaluate(() => document.getElementById('panel').width);
  await page.mouse.move(box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale);
}

function benchCases(kind, context) {
  if (!context.panelhost) return [];
  return [
    ['the element table follows the host, and an element hidden there leaves the frame', async (page) => {
      await setAirspeed(page, 300);
      const elements = await api(page, '/api/elements');
      const pointer = elements.find((e) => e.variable === '0x3D' && e.kind === 'needle');
      const row = page.locator(`#elements tr[data-element="${pointer.gauge_index}/${pointer.index}"]`);
      await waitFor('the angle in the table', async () =>
        (await row.locator('td').nth(6).textContent()) === pointer.angle.toFixed(2) + '°');
      const probes = [];
      for (let y = pointer.y; y < pointer.y + pointer.h; y += 2) for (let x = pointer.x; x < pointer.x + pointer.w; x += 2) probes.push([x, y]);
      const shown = await canvasPixels(page, probes);
      await row.locator('input[type=checkbox]').uncheck();
      await sleep(400);
      const hidden = await canvasPixels(page, probes);
      const changed = probes.filter((_, i) => hidden[i].some((v, c) => Math.abs(v - shown[i][c]) > 30)).length;
      expectThat(changed > 20, 'hiding the pointer changed only ' + changed + ' pixels');
      const after = (await api(page, '/api/elements')).find((e) => e.index === pointer.index && e.gauge_index === pointer.gauge_index);
      expectThat(!after.shown && !after.drawn, 'the host still draws the hidden pointer: ' + JSON.stringify(after));
      await row.locator('input[type=checkbox]').check();
      await sleep(400);
      const back = await canvasPixels(page, probes);
      expectThat(back.every((p, i) => p.every((v, c) => Math.abs(v - shown[i][c]) <= 2)), 'the pointer did not come back');
    }],
    ['the pixel inspector names the colour and the element under the cursor', async (page) => {
      const elements = await api(page, '/api/elements');
      const lamp = elements.filter((e) => e.drawn && e.kind === 'icon').pop();
      const x = lamp.x + (lamp.w >> 1), y = lamp.y + (lamp.h >> 1);
      await hoverPanel(page, x, y);
      const [pixel] = await canvasPixels(page, [[x, y]]);
      const shown = await page.evaluate(() => [document.getElementById('hover-colour').textContent,
        document.getElementById('hover-element').textContent]);
      const hex = '#' + pixel.map((v) => v.toString(16).padStart(2, '0')).join('');
      expectThat(shown[0].startsWith(hex), 'colour shows ' + shown[0] + ', the pixel is ' + hex);
      expectThat(shown[1] === lamp.gauge + ' #' + lamp.index + ' icon', 'element shows ' + shown[1]);
    }],
    ['zoom steps by whole factors with the keys and the wheel, pixels crisp', async (page) => {
      const width = await page.evaluate(() => document.getElementById('panel').width);
      const shownWidth = () => page.evaluate(() => document.getElementById('panel').getBoundingClientRect().width);
      await page.selectOption('#zoom', '1');
      await page.locator('body').click({ position: { x: 5, y: 890 } });
      await page.keyboard.press('+');
      expectThat(await shownWidth() === 2 * width, 'the + key did not zoom to 2×');
      await page.evaluate(() => window.scrollTo(0, 0));
      const box = await page.locator('#panel').boundingBox();
      await page.mouse.move(box.x + 10, box.y + 10);
      await page.mouse.wheel(0, -100);
      await waitFor('3× after the wheel', async () => (await shownWidth()) === 3 * width);
      await page.keyboard.press('-');
      expectThat(await shownWidth() === 2 * width, 'the - key did not zoom out to 2×');
      const rendering = await page.evaluate(() => getComputedStyle(document.getElementById('panel')).imageRendering);
      expectThat(rendering === 'pixelated', 'image-rendering is ' + rendering);
      await page.selectOption('#zoom', 'fit');
      const fit = (await shownWidth()) / width;
      expectThat(Number.isInteger(fit) && fit >= 1 && fit <= 8, 'fit chose ' + fit + '×');
      await page.selectOption('#zoom', '1');
    }],
    ['the overlays show every mouse area and each calibration point', async (page) => {
      const state = await api(page, '/api/state');
      await page.locator('#show-areas').check();
      await page.locator('#show-calibration').check();
      const boxes = await page.locator('#areas-overlay .area-box').allTextContents();
      expectThat(boxes.length === state.areas.length, boxes.length + ' area boxes for ' + state.areas.length + ' areas');
      const a = state.areas[0];
      expectThat(boxes[0] === 'cursor ' + a.cursor + ' · help ' + a.help + ' · event ' + a.event, 'area box reads ' + boxes[0]);
      const needles = (await api(page, '/api/elements')).filter((e) => e.table.length);
      const points = needles.reduce((n, e) => n + e.table.length, 0);
      await waitFor('a tick per table point', async () => (await page.locator('#calibration-overlay .cal-point').count()) === points);
      // The first tick of the first table points the way of its bearing from the pivot.
      const tick = await page.evaluate(() => {
        const line = document.querySelector('#calibration-overlay .cal-point');
        return ['x1', 'y1', 'x2', 'y2'].map((k) => Number(line.getAttribute(k)));
      });
      const bearing = (Math.atan2(tick[3] - tick[1], tick[2] - tick[0]) * 180 / Math.PI + 360) % 360;
      const wanted = needles[0].table[0][1];
      expectThat(Math.abs(((bearing - wanted + 540) % 360) - 180) < 0.5, 'tick at ' + bearing + '°, table says ' + wanted);
      // No label covers another, at 1× and at the zoom the page opens with.
      for (const zoom of ['1', 'fit']) {
        await page.selectOption('#zoom', zoom);
        await waitFor('a tick per table point at ' + zoom, async () =>
          (await page.locator('#calibration-overlay .cal-point').count()) === points);
        const labels = await page.evaluate(() => [...document.querySelectorAll('#calibration-overlay text')].map((t) => {
          const b = t.getBBox();
          return { text: t.textContent, x: b.x, y: b.y, w: b.width, h: b.height };
        }));
        expectThat(labels.length >= needles.length, 'only ' + labels.length + ' labels at ' + zoom);
        const clash = [];
        labels.forEach((a, i) => labels.slice(i + 1).forEach((b) => {
          if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) clash.push(a.text + ' / ' + b.text);
        }));
        expectThat(clash.length === 0, 'calibration labels overlap at ' + zoom + ': ' + clash.join(', '));
      }
      await page.selectOption('#zoom', '1');
      await page.locator('#show-areas').uncheck();
      await page.locator('#show-calibration').uncheck();
    }],
    ['the player reads a long log from disk: speed, loop, frame steps and keys', async (page) => {
      const scenario = async () => (await api(page, '/api/state')).scenario;
      const start = await scenario();
      expectThat(start.duration === context.log.duration && context.log.bytes > 65536,
        'the log of ' + context.log.bytes + ' bytes gave ' + JSON.stringify(start));
      const failure = await page.locator('#failures .failure[data-key="3"]').textContent();
      expectThat(/^key 3: .*hide/.test(failure), 'failure key named ' + failure);
      await post(page, '/api/scenario/seek?value=10');
      await waitFor('the page to hear of the seek', () => page.evaluate(() => window.preview.scenario.time === 10));
      await page.locator('body').click({ position: { x: 5, y: 890 } });
      await page.keyboard.press('ArrowRight');
      await waitFor('a frame forward', async () => Math.abs((await scenario()).time - (10 + 1 / 60)) < 1e-3);
      await page.keyboard.press('?');
      expectThat(await page.locator('#keys').evaluate((d) => d.open), '? did not show the keys');
      await page.keyboard.press('Escape');
      await page.selectOption('#scenario-speed', '16');
      await page.locator('#scenario-loop').check();
      await waitFor('speed and loop on the host', async () => {
        const now = await scenario();
        return now.speed === 16 && now.loop;
      });
      await post(page, '/api/scenario/seek?value=290');
      await page.locator('body').click({ position: { x: 5, y: 890 } });
      await page.keyboard.press(' ');
      await waitFor('the player to wrap round', async () => {
        const now = await scenario();
        return now.playing && now.time < 200;
      }, 4000);
      await page.keyboard.press(' ');
      await waitFor('space to pause', async () => !(await scenario()).playing);
      await page.selectOption('#scenario-speed', '1');
      await page.locator('#scenario-loop').uncheck();
      // A log with a column no gauge reads: loaded, and the page and the terminal name what was skipped.
      await page.locator('#scenario-file').setInputFiles({ name: 'short.csv', mimeType: 'text/csv',
        buffer: Buffer.from('time,airspeed,altitude\n0,100,3000\n2,200,3100\n') });
      await waitFor('the skipped column named', () => page.evaluate(() =>
        window.preview.log.some((e) => e.kind === 'warning' && e.text.includes('altitude'))));
      expectThat(/scenario: warning: .*altitude/.test(context.serverOutput()), 'the terminal did not hear of the skipped column');
    }],
    ['keys on a focused slider or tick box work that control only, not the scenario', async (page) => {
      const scenario = async () => (await api(page, '/api/state')).scenario;
      await post(page, '/api/scenario/seek?value=1');
      await waitFor('the page to hear of the seek', () => page.evaluate(() => window.preview.scenario.time === 1));
      const slider = page.locator('input[type=range][data-variable="airspeed"]');
      for (const key of ['ArrowRight', 'End', 'ArrowLeft']) {
        await slider.focus();
        const before = Number(await slider.inputValue());
        await page.keyboard.press(key);
        const after = Number(await slider.inputValue());
        expectThat(after !== before, key + ' did not move the slider');
        await waitFor('the host to take ' + key + '\'s value', async () =>
          Math.abs((await api(page, '/api/state')).variables.find((v) => v.name === 'airspeed').value - after) < 1e-6);
        await sleep(300);
        const now = await scenario();
        expectThat(now.time === 1 && !now.playing, key + ' on the slider moved the scenario to ' + JSON.stringify(now));
        expectThat(Number(await slider.inputValue()) === after, key + ': something overwrote the slider\'s value');
      }
      // Space on a focused tick box ticks it, and leaves the player alone.
      const loop = page.locator('#scenario-loop');
      for (const wanted of [true, false]) {
        await loop.focus();
        await page.keyboard.press(' ');
        await waitFor('loop ' + wanted + ' on the host', async () => (await scenario()).loop === wanted);
        expectThat(!(await scenario()).playing, 'space on the loop box played the scenario');
      }
      await page.locator('body').click({ position: { x: 5, y: 890 } });
    }],
    ['Record saves the session as a scenario the host reads; Save PNG and the render command', async (page) => {
      // The reload case left a broken module file; `render` needs the good one.
      context.restoreModules();
      await waitFor('the good module back', () => page.evaluate(() =>
        [...document.querySelectorAll('.module-error')].every((e) => e.hidden)));
      await page.locator('#record').click();
      await page.locator('input[type=range][data-variable="airspeed"]').fill('120');
      await sleep(200);
      await page.locator('#failures .failure[data-key="3"]').click();
      await sleep(200);
      const areas = (await api(page, '/api/state')).areas;
      await hoverPanel(page, areas[0].x + 1, areas[0].y + 1);
      await page.mouse.down();
      await page.mouse.up();
      await sleep(200);
      const saved = page.waitForEvent('download');
      await page.locator('#record').click();
      const csvFile = await (await saved).path();
      const csv = fs.readFileSync(csvFile, 'utf8');
      expectThat(/failure:3/.test(csv) && /\d+:\d+/.test(csv), 'the recording lacks the failure or the click:\n' + csv);
      const loaded = await page.evaluate(async (csv) => {
        const response = await fetch('/api/scenario', { method: 'PUT', headers: { 'X-Panelhost': '1' }, body: csv });
        return { status: response.status, body: await response.json() };
      }, csv);
      expectThat(loaded.status === 200 && loaded.body.duration > 0.3, 'the host refused the recording: ' + JSON.stringify(loaded));
      // Played to its end, the recording leaves the panel as the session did.
      await post(page, '/api/scenario/seek?value=' + loaded.body.duration);
      const played = await api(page, '/api/state');
      expectThat(played.variables.find((v) => v.name === 'airspeed').value === 120 &&
        played.failures.find((f) => f.key === 3).raised, 'the recording played back to ' + JSON.stringify(played.variables));

      const png = page.waitForEvent('download');
      await page.locator('#save-png').click();
      const bytes = fs.readFileSync(await (await png).path());
      const size = await page.evaluate(() => [document.getElementById('panel').width, document.getElementById('panel').height]);
      expectThat(bytes.readUInt32BE(16) === size[0] && bytes.readUInt32BE(20) === size[1], 'the PNG is not the panel\'s size');

      await page.locator('#copy-command').click();
      const command = await page.evaluate(() => window.preview.bench.command);
      expectThat(command.startsWith('panelhost render ') && command.includes('--fail 3'), 'command: ' + command);
      const variables = (await api(page, '/api/state')).variables;
      const unnamed = (v) => /^var_/.test(v.name) || v.name.toLowerCase() === v.hex.toLowerCase();
      const byId = variables.filter((v) => !unnamed(v)).find((v) => command.includes('--set ' + v.id + '=') ||
        command.includes('--set ' + v.hex + '='));
      expectThat(/--set airspeed=120 /.test(command) && !byId, 'the command sets a named variable by raw id: ' + command);
      const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'preview-cmd-')), 'panel.png');
      const words = command.split(' ').slice(1).map((w) => (w === 'panel.png' ? out : w));
      execFileSync(context.panelhost, words);
      // The canvas's own pixels: a screenshot is off by a row whenever the
      // page lays the canvas at a fraction of a pixel (a topbar that wraps).
      const shot = Buffer.from((await page.evaluate(() =>
        document.getElementById('panel').toDataURL('image/png'))).split(',')[1], 'base64');
      const probes = [];
      for (let y = 0; y < size[1]; y += 5) for (let x = 0; x < size[0]; x += 5) probes.push([x, y]);
      const compare = async (png) => page.evaluate(async ({ base64, probes }) => {
        const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + base64)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        canvas.getContext('2d').drawImage(bitmap, 0, 0);
        const data = canvas.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height).data;
        return probes.map(([x, y]) => Array.from(data.slice((y * bitmap.width + x) * 4, (y * bitmap.width + x) * 4 + 3)));
      }, { base64: png.toString('base64'), probes });
      const [mine, theirs] = [await compare(shot), await compare(fs.readFileSync(out))];
      fs.rmSync(path.dirname(out), { recursive: true, force: true });
      const wrong = probes.filter((_, i) => mine[i].some((v, c) => Math.abs(v - theirs[i][c]) > 2)).length;
      expectThat(wrong === 0, 'the render command draws ' + wrong + ' probe pixels differently');
      await page.locator('#failures .failure[data-key="3"]').click();
    }],
    ['a recorded typed jump replays as a jump: names in units, the lamp lit at the same time in `fly`', async (page) => {
      if (!context.hasLamp) return;
      const field = (name) => page.locator(`input[type=number][data-variable="${name}"]`);
      const type = async (name, value) => { await field(name).fill(String(value)); await field(name).press('Enter'); };
      await type('flaps', 10000);
      await type('airspeed', 0);
      await waitFor('flaps out, airspeed 0', async () => {
        const variables = (await api(page, '/api/state')).variables;
        return variables.find((v) => v.name === 'flaps').value === 10000 && variables.find((v) => v.name === 'airspeed').value === 0;
      });
      await page.locator('#record').click();
      await sleep(1200);
      await type('airspeed', 250);
      await sleep(600);
      const saved = page.waitForEvent('download');
      await page.locator('#record').click();
      const csv = fs.readFileSync(await (await saved).path(), 'utf8');
      const lines = csv.trim().split('\n').filter((l) => !l.startsWith('#'));
      const header = lines[0].split(',');
      const variables = (await api(page, '/api/state')).variables;
      const wanted = variables.map((v) => (/^var_/.test(v.name) ? String(v.id) : v.name));
      expectThat(wanted.every((h) => header.includes(h)), 'the recording names its columns ' + header + ', not ' + wanted);
      const column = header.indexOf('airspeed');
      const jump = lines.slice(1).map((l) => l.split(',')).find((cells) => cells[column] === '250');
      expectThat(jump, 'no row sets airspeed to 250 kt:\n' + csv);
      const jumpTime = Number(jump[0]);
      const out = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-replay-'));
      const csvFile = path.join(out, 'session.csv');
      fs.writeFileSync(csvFile, csv);
      const summary = JSON.parse(execFileSync(context.panelhost, ['fly', csvFile, '--gauges', context.modulesSource,
        '--quiet', '--json', '-o', path.join(out, 'flight')]));
      fs.rmSync(out, { recursive: true, force: true });
      const lit = summary.events.find((e) => e.source === 'TVK_lamp.overspd' && e.what === 'lamp_lit');
      expectThat(lit, 'the replay never lit the overspeed lamp: ' + JSON.stringify(summary.events));
      expectThat(Math.abs(lit.time - jumpTime) <= 0.05 + 1e-3,
        'the lamp lit at ' + lit.time + ' s on replay, the airspeed was typed in at ' + jumpTime + ' s');
    }],
    ['Compare flies the panel beside a second version: equal to a copy, a moved lamp found, a bad path named', async (page) => {
      if (!context.layout) return;
      expectThat(await page.locator('#compare-card').isVisible(), 'the page offers no comparison');
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-compare-'));
      for (const name of fs.readdirSync(context.modulesSource).filter((n) => n.endsWith('.gau')))
        fs.copyFileSync(path.join(context.modulesSource, name), path.join(folder, name));
      const same = path.join(folder, 'same.layout');
      const moved = path.join(folder, 'moved.layout');
      fs.writeFileSync(same, context.layout.text(90, 170));
      fs.writeFileSync(moved, context.layout.text(90, 200));
      const compareWith = async (b, flight) => {
        await page.fill('#compare-b', b);
        await page.selectOption('#compare-flight', flight);
        await page.locator('#compare-run').click();
        await waitFor('the comparison', async () => !(await page.locator('#compare-run').isDisabled()) &&
          (await page.textContent('#compare-status')) !== 'comparing…', 60000);
        return page.textContent('#compare-status');
      };
      const equal = await compareWith(same, 'state');
      expectThat(equal === 'EQUAL', 'a copy of the same panel compared as: ' + equal);
      await waitFor('the contact sheet', () => page.evaluate(() => {
        const sheet = document.getElementById('compare-sheet');
        return !sheet.hidden && sheet.complete && sheet.naturalWidth > 0;
      }));
      const differs = await compareWith(moved, 'recording');
      const findings = await page.textContent('#compare-findings');
      expectThat(differs === 'DIFFERENT' && /frames differ/.test(findings) && /TVK_lamp\.press/.test(findings),
        'a moved lamp compared as ' + differs + ': ' + findings);
      const missing = await compareWith(path.join(folder, 'nowhere.layout'), 'state');
      expectThat(/no such/.test(missing), 'a missing second version read: ' + missing);
      const left = await page.evaluate(() => ({ findings: document.querySelectorAll('#compare-findings li').length,
        sheet: !document.getElementById('compare-sheet').hidden }));
      expectThat(/failed/.test(missing) && left.findings === 0 && !left.sheet,
        'a failed comparison left the last one\'s findings on the page: ' + JSON.stringify(left) + ' ' + missing);
      fs.rmSync(folder, { recursive: true, force: true });
    }],
    ['a changed layout file places the panel anew, a broken one is refused, and the terminal hears of both', async (page) => {
      if (!context.layout) return;
      const lampY = async () => (await api(page, '/api/state')).modules.find((m) => m.gauge === 'TVK_lamp.overspd').y;
      context.replaceModule(context.layout.path, context.layout.text(210, 90));
      await waitFor('the lamp moved on the page', async () => (await lampY()) === 210);
      await waitFor('the page to load the new layout', () => page.evaluate(() =>
        window.preview.log.some((e) => e.text.includes('layout') && e.text.includes('reloaded'))));
      context.replaceModule(context.layout.path, 'gauge nowhere.gau 0 0\n');
      await waitFor('the refusal in the terminal', () => /layout .* not reloaded/.test(context.serverOutput()));
      expectThat((await lampY()) === 210, 'a broken layout moved the lamp');
      context.replaceModule(context.layout.path, context.layout.text(90, 170));
      await waitFor('the lamp back', async () => (await lampY()) === 90);
      expectThat(/reloaded the layout/.test(context.serverOutput()), 'the terminal did not hear of the layout');
    }],
    ['the page keeps its state over a reload, and a link restores it', async (page) => {
      const elements = await api(page, '/api/elements');
      const hide = elements.find((e) => e.kind === 'needle');
      const key = hide.gauge_index + '/' + hide.index;
      await page.selectOption('#zoom', '3');
      await page.locator('#show-areas').check();
      await page.locator(`#elements tr[data-element="${key}"] input`).uncheck();
      await setAirspeed(page, 222);
      await sleep(1200);
      await page.reload();
      // A reload reconnects the page's streams, slow under the sanitizers: allow it time.
      await waitFor('the state back', () => page.evaluate(() => window.preview.bench && window.preview.bench.restored),
        20000);
      const kept = await page.evaluate(() => [document.getElementById('zoom').value, document.getElementById('show-areas').checked]);
      expectThat(kept[0] === '3' && kept[1], 'after a reload: ' + kept);
      const link = page.url().split('#')[0] + '#' + encodeURIComponent(JSON.stringify(
        { zoom: '2', areas: false, calibration: true, hidden: [], variables: { airspeed: 77 } }));
      await post(page, '/api/elements/' + hide.gauge_index + '/' + hide.index + '?shown=1');
      await page.goto(link);
      await page.reload();
      await waitFor('the link state', () => page.evaluate(() => window.preview.bench && window.preview.bench.restored),
        20000);
      const linked = await page.evaluate(() => [document.getElementById('zoom').value,
        document.getElementById('show-calibration').checked]);
      expectThat(linked[0] === '2' && linked[1], 'the link gave ' + linked);
      await waitFor('the link\'s airspeed', async () =>
        (await api(page, '/api/state')).variables.find((v) => v.name === 'airspeed').value === 77);
      await page.goto(page.url().split('#')[0]);
      await page.evaluate(() => { window.preview.bench.restored = false; localStorage.clear(); });
      await page.reload();
      await waitFor('the first frame', () => page.evaluate(() => window.preview.framesDrawn > 0));
      await page.selectOption('#zoom', '1');
    }],
  ];
}

module.exports = { benchCases, writeLongLog };
