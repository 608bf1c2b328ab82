// Drives the preview page in Debian's headless Chromium against a server this
// script starts on a free loopback port. Usage:
//   node browser_test.js --fake-server BIN [--screenshot PNG]
//   node browser_test.js --panelhost BIN --modules DIR [--screenshot PNG]
// The first serves the fake panel; the second runs `panelhost serve` on
// copies of the built modules (so the test can replace one on disk).
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');
const { panelKinds } = require('./panel_kinds');
const { benchCases, writeLongLog } = require('./bench_cases');

function option(name) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
}

const { sleep, waitFor } = require('./waiting');

function startServer(command, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const timer = setTimeout(() => reject(new Error('server did not start: ' + output)), 15000);
    const onData = (data) => {
      output += data;
      // The printed address carries the preview's access key.
      const match = /http:\/\/127\.0\.0\.1:(\d+)\/\?token=[0-9a-f]{64}/.exec(output);
      if (match) { clearTimeout(timer); resolve({ child, url: match[0], output: () => output }); }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (data) => { output += data; });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error('server exited ' + code + ': ' + output)); });
  });
}

// Pixels of a PNG screenshot, decoded by the browser itself; `points` are
// [x, y] pairs, the answer their [r, g, b].
async function pixelsAt(page, png, points) {
  return page.evaluate(async ({ base64, points }) => {
    const blob = await (await fetch('data:image/png;base64,' + base64)).blob();
    const bitmap = await createImageBitmap(blob);
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
  }, { base64: png.toString('base64'), points });
}

// Screenshot of the panel canvas alone, at 1× zoom so its pixels are the panel's.
async function panelShot(page) {
  return page.locator('#panel').screenshot();
}

// Moves a control, waits until the host has the value and the page shows
// the host's newest frame.
async function settle(page, name, value, action) {
  if ((await variableValue(page, name)) === value) return;
  await action();
  await waitFor(name + ' = ' + value + ' on the host', async () => (await variableValue(page, name)) === value);
  await sleep(100);
  await waitFor('the newest frame on the page', () => page.evaluate(async () =>
    (await (await fetch('/api/state')).json()).frame === window.preview.frame));
}

async function setBySlider(page, name, value) {
  await settle(page, name, value,
    () => page.locator(`input[type=range][data-variable="${name}"]`).fill(String(value)));
}

async function setByField(page, name, value) {
  const field = page.locator(`input[type=number][data-variable="${name}"]`);
  await settle(page, name, value, async () => { await field.fill(String(value)); await field.press('Enter'); });
}

async function variableValue(page, name) {
  return page.evaluate(async (name) => {
    const state = await (await fetch('/api/state')).json();
    return state.variables.find((v) => v.name === name).value;
  }, name);
}

async function clickPanel(page, x, y) {
  const box = await page.locator('#panel').boundingBox();
  const scale = box.width / await page.evaluate(() => document.getElementById('panel').width);
  await page.mouse.move(box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale);
  await page.mouse.click(box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale);
}

// A page of another site (another port of this machine) that tries every way
// a page can send a change without the user: a form posted into a hidden
// frame, fetch in no-cors mode and with a JSON type, and sendBeacon.
function hostilePage(target, name) {
  const change = target + 'api/variables/' + name + '?value=622';
  return `<!doctype html><title>elsewhere</title>
<iframe name="sink" style="display:none"></iframe>
<form id="form" method="POST" target="sink" enctype="text/plain" action="${change}">
<input name="value" value="622"></form>
<script>
const attempts = [
  () => document.getElementById('form').submit(),
  () => fetch('${change}', { method: 'PUT', mode: 'no-cors', body: '622' }),
  () => fetch('${change}', { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body: '622' }),
  () => fetch('${change}', { method: 'PUT', headers: { 'Content-Type': 'application/json', 'X-Panelhost': '1' }, body: '622' }),
  () => fetch('${target}api/modules/0/reload', { method: 'POST', mode: 'no-cors' }),
  () => navigator.sendBeacon('${change}', '622'),
  () => navigator.sendBeacon('${change}', new Blob(['622'], { type: 'application/json' })),
];
window.tried = 0;
for (const attempt of attempts) {
  try { Promise.resolve(attempt()).catch(() => {}).finally(() => { window.tried++; }); } catch (e) { window.tried++; }
}
</script>`;
}

const isLike = (pixel, colour, tolerance = 40) => pixel.every((v, i) => Math.abs(v - colour[i]) <= tolerance);

async function openPage(page, url) {
  await page.goto(url);
  await waitFor('the first frame', () => page.evaluate(() => window.preview && window.preview.framesDrawn > 0));
  await waitFor('the controls', () => page.locator('input[type=range]').count());
}

// The page at work, for the screenshot the README shows: the module the
// reload case broke is mended, the page opened afresh (an empty event log),
// the overspeed lamp lit and the pointer turned.
async function showAtWork(page, kind, context) {
  const { index, path: file } = context.reloadTarget;
  context.replaceModule(file, context.goodModule);
  await waitFor('the mended module to load', () => page.evaluate((i) =>
    document.querySelector('#module-' + i + ' .module-error').hidden, index));
  await openPage(page, page.url());
  await setByField(page, kind.names.flaps, 10000);
  await setBySlider(page, kind.names.airspeed, 250);
  await page.selectOption('#zoom', 'fit');
  await sleep(300);
  const errors = await page.evaluate(() => [...document.querySelectorAll('.module-error')]
    .filter((e) => !e.hidden).map((e) => e.textContent)
    .concat(window.preview.log.filter((e) => e.kind === 'error').map((e) => e.text)));
  if (errors.length) throw new Error('the screenshot would show errors: ' + JSON.stringify(errors));
}

function buildCases(kind, context) {
  return [
    ['moving the airspeed control turns the pointer', async (page) => {
      await setBySlider(page, kind.names.airspeed, 0);
      const atRest = await panelShot(page);
      await setBySlider(page, kind.names.airspeed, kind.pointer.speed);
      const turned = await panelShot(page);
      await kind.pointer.check(page, { atRest, turned, pixelsAt, context });
    }],
    ['frames reach the page while the airspeed moves, and none while nothing moves', async (page) => {
      const frames = () => page.evaluate(async () => ({
        page: window.preview.framesDrawn,
        host: (await (await fetch('/api/state')).json()).frame,
      }));
      await setBySlider(page, kind.names.airspeed, 0);
      const still = await frames();
      await sleep(1000);
      const later = await frames();
      if (later.page !== still.page || later.host !== still.host) {
        throw new Error('frames came while nothing moved: ' + JSON.stringify({ still, later }));
      }
      // Sixty steps of the slider, one per animation frame, however fast the
      // machine draws them: each moves the pointer, so many frames must come.
      const drawn = await page.evaluate((name) => new Promise((resolve) => {
        const slider = document.querySelector(`input[type=range][data-variable="${name}"]`);
        const first = window.preview.framesDrawn;
        let step = 0;
        function move() {
          if (++step > 60) { resolve(window.preview.framesDrawn - first); return; }
          slider.value = String(step * 5);
          slider.dispatchEvent(new Event('input'));
          requestAnimationFrame(move);
        }
        requestAnimationFrame(move);
      }), kind.names.airspeed);
      if (drawn < 5) throw new Error('only ' + drawn + ' frames reached the page during the sweep');
      await waitFor('the host to reach the end of the sweep', async () =>
        (await variableValue(page, kind.names.airspeed)) === 300);
      await waitFor('the newest frame on the page', async () => {
        const now = await frames();
        return now.host === await page.evaluate(() => window.preview.frame);
      });
      const settled = await frames();
      await sleep(1000);
      const end = await frames();
      if (end.page !== settled.page) throw new Error('frames kept coming after the sweep stopped');
    }],
    ['airspeed above 150 with flaps above 9000 lights the overspeed lamp and the page hears it', async (page) => {
      await page.locator('#sound-switch').click();
      await setBySlider(page, kind.names.airspeed, 120);
      await setByField(page, kind.names.flaps, 10000);
      const dark = await pixelsAt(page, await panelShot(page), kind.lamp.probes);
      const soundsBefore = await page.evaluate(() => window.preview.soundsStarted.length);
      await setBySlider(page, kind.names.airspeed, 200);
      const lit = await pixelsAt(page, await panelShot(page), kind.lamp.probes);
      const brightness = (pixels) => pixels.reduce((sum, p) => sum + p[0] + p[1] + p[2], 0) / pixels.length;
      if (brightness(lit) < brightness(dark) + 60) {
        throw new Error('the lamp did not light: brightness ' + brightness(dark) + ' -> ' + brightness(lit));
      }
      await waitFor('a sound start on the page',
        () => page.evaluate((n) => window.preview.soundsStarted.length > n, soundsBefore));
      await sleep(300);
      const errors = await page.evaluate(() => window.preview.log.filter((e) => e.kind === 'error'));
      if (errors.length) throw new Error('page logged errors: ' + JSON.stringify(errors));
    }],
    ["clicking the dial's right area raises the index pointer variable", async (page) => {
      const before = await variableValue(page, kind.names.index);
      const areas = await page.evaluate(async () => (await (await fetch('/api/state')).json()).areas);
      const right = areas.find((a) => a.event === '0x10168');
      if (!right) throw new Error('no area sends 0x10168: ' + JSON.stringify(areas));
      await clickPanel(page, right.x + (right.w >> 1), right.y + (right.h >> 1));
      await waitFor('the index to rise', async () => (await variableValue(page, kind.names.index)) === before + 1);
      const hover = await page.evaluate(() => ({
        cursor: document.getElementById('hover-cursor').textContent,
        help: document.getElementById('hover-help').textContent,
      }));
      if (hover.cursor !== '1' || hover.help !== '0xA440') throw new Error('hover shows ' + JSON.stringify(hover));
      await waitFor('the click in the event log',
        () => page.evaluate(() => window.preview.log.some((e) => e.kind === 'click' && e.text.includes('0x10168'))));
      await clickPanel(page, right.x - 1, right.y + (right.h >> 1));  // the column between the areas
      await sleep(200);
      const after = await variableValue(page, kind.names.index);
      if (after !== before + 1) throw new Error('a click between the areas changed the index to ' + after);
    }],
    ['replacing a module file reloads it in place; a bad file keeps the last good one', async (page) => {
      const file = context.reloadTarget;
      const version = () => page.evaluate((i) => Number(document.getElementById('module-' + i).dataset.version),
        file.index);
      const start = await version();
      const airspeed = await variableValue(page, kind.names.airspeed);
      const before = await pixelsAt(page, await panelShot(page), kind.reload.probes);
      context.replaceModule(file.path, kind.reload.newContent(file.path));
      await waitFor('the new version on the page', async () => (await version()) === start + 1);
      await sleep(300);
      const after = await pixelsAt(page, await panelShot(page), kind.reload.probes);
      kind.reload.check(before, after);
      if ((await variableValue(page, kind.names.airspeed)) !== airspeed) throw new Error('the reload lost a variable');

      context.replaceModule(file.path, Buffer.from('this is not a gauge module\n'));
      await waitFor('the load error on the page', () => page.evaluate((i) => {
        const error = document.querySelector('#module-' + i + ' .module-error');
        return !error.hidden && error.textContent.length > 0;
      }, file.index));
      await sleep(300);
      const kept = await pixelsAt(page, await panelShot(page), kind.reload.probes);
      if (kept.some((p, i) => !isLike(p, after[i], 2))) throw new Error('a bad file changed the picture');
      if ((await version()) !== start + 1) throw new Error('a bad file counted as a load');
      if (context.serverOutput && !/reloaded .*\(v\d+\)[\s\S]*not reloaded/.test(context.serverOutput())) {
        throw new Error('the terminal did not hear of the reloads: ' + context.serverOutput());
      }
    }],
    ['the scenario player scrubs and plays the flight', async (page) => {
      const scenario = () => page.evaluate(async () => (await (await fetch('/api/state')).json()).scenario);
      const { duration } = await scenario();
      // Scrub with the time slider to a third of the flight: the controls follow.
      const third = Math.round(duration / 3 * 10) / 10;  // on the slider's 0.1 s steps
      await page.locator('#scenario-time').fill(String(third));
      await waitFor('the scrubbed time', async () => Math.abs((await scenario()).time - third) < 0.01);
      const state = await page.evaluate(async () => (await fetch('/api/state')).json());
      const moved = state.variables.filter((v) => v.value !== 0);
      if (moved.length === 0) throw new Error('scrubbing set no variable');
      const wanted = state.variables.find((v) => v.name === kind.names.airspeed).value;
      await waitFor('the airspeed control to follow', async () => Math.abs(Number(await page.locator(
        `input[type=range][data-variable="${kind.names.airspeed}"]`).inputValue()) - wanted) <= 1);
      await page.locator('#scenario-play').click();
      await sleep(800);
      await page.locator('#scenario-play').click();
      const after = await waitFor('the player to stop', async () => {
        const now = await scenario();
        return now.playing ? null : now;
      });
      if (!(after.time > third + 0.3)) throw new Error('playing did not move the time: ' + after.time);
    }],
    ['a page of another site cannot change the panel', async (page) => {
      const name = kind.names.airspeed;
      await setByField(page, name, 100);
      const modules = async () => page.evaluate(async () =>
        JSON.stringify((await (await fetch('/api/state')).json()).modules.map((m) => m.version)));
      const versions = await modules();
      let hits = 0;
      const html = hostilePage(page.url(), name);
      const hostile = http.createServer((request, response) => {
        hits++;
        response.writeHead(200, { 'Content-Type': 'text/html' });
        response.end(html);
      });
      await new Promise((resolve) => hostile.listen(0, '127.0.0.1', resolve));
      const other = await page.context().newPage();
      try {
        await other.goto('http://127.0.0.1:' + hostile.address().port + '/');
        await waitFor('every attempt to settle', () => other.evaluate(() => window.tried === 7));
        await sleep(1000);
      } finally {
        await other.close();
        hostile.close();
      }
      if (!hits) throw new Error('the other site\'s page was never loaded');
      const value = await variableValue(page, name);
      if (value !== 100) throw new Error(name + ' changed to ' + value + ' from another site');
      if ((await modules()) !== versions) throw new Error('another site reloaded a module');
    }],
    ['without the access key nothing is served; the key stays out of the address bar and the page\'s scripts', async (page) => {
      const origin = new URL(page.url()).origin;
      if (page.url().includes('token')) throw new Error('the key stayed in the address bar: ' + page.url());
      const cookies = await page.context().cookies(origin);
      const key = cookies.find((c) => c.name === 'panelhost-preview-' + new URL(origin).port);
      if (!key || !key.httpOnly || key.sameSite !== 'Strict' || key.path !== '/') {
        throw new Error('the key\'s cookie is not HttpOnly, SameSite=Strict, Path=/: ' + JSON.stringify(cookies));
      }
      if ((await page.evaluate(() => document.cookie)).includes(key.value)) throw new Error('the page\'s scripts see the key');
      // Another account's program: the same requests without the cookie.
      const attempts = [
        ['GET', '/'], ['GET', '/main.js'], ['GET', '/api/state'], ['GET', '/api/nowhere'],
        ['POST', '/api/compare?b=' + encodeURIComponent(context.reloadTarget.path) + '&backend=native'],
        ['POST', '/api/compare?b=/nowhere/at/all&backend=native'],
        ['PUT', '/api/variables/airspeed?value=622'],
        ['GET', '/?token=' + '0'.repeat(64)],
      ];
      for (const [method, url] of attempts) {
        const response = await fetch(origin + url, { method, headers: { 'X-Panelhost': '1' }, body: method === 'GET' ? undefined : 'time,airspeed\n0,1\n', redirect: 'manual' });
        const text = await response.text();
        if (response.status !== 403 || !text.includes('printed on its terminal') || /nowhere|gau|such/.test(text)) {
          throw new Error(method + ' ' + url + ' without the key answered ' + response.status + ': ' + text.slice(0, 300));
        }
      }
      // A browser without the cookie is told where to get in, and is let in
      // by the printed address, which leaves the address bar clean.
      await page.context().clearCookies();
      const refused = await page.goto(origin + '/');
      const told = await page.textContent('body');
      if (refused.status() !== 403 || !told.includes('open the address')) throw new Error('without the cookie: ' + told);
      await openPage(page, context.printedAddress);
      if (page.url() !== origin + '/') throw new Error('the printed address led to ' + page.url());
      await page.selectOption('#zoom', '1');
      if ((await variableValue(page, kind.names.airspeed)) === 622) throw new Error('a change without the key was taken');
    }],
    ['the page carries its own icon: no request for a favicon', async (page) => {
      const loaded = await page.evaluate(async () => {
        const link = document.querySelector('link[rel=icon]');
        if (!link || !link.href.startsWith('data:')) return 'no icon in the page: ' + (link && link.href);
        const image = new Image();
        image.src = link.href;
        try { await image.decode(); } catch (e) { return 'the icon does not decode'; }
        return image.naturalWidth > 0 ? 'ok' : 'the icon is empty';
      });
      if (loaded !== 'ok') throw new Error(loaded);
    }],
    ['bad requests get a 4xx with a message', async (page) => {
      const answers = await page.evaluate(async () => {
        const cases = [
          ['PUT', '/api/variables/nosuch', '1', 404, 'unknown variable'],
          ['PUT', '/api/variables/61', 'fast', 400, 'not a number'],
          ['PUT', '/api/variables/61', '9'.repeat(100000), 413, 'too large'],
          ['POST', '/api/scenario/seek', 'later', 400, 'not a number'],
          ['GET', '/api/nowhere', undefined, 404, 'no such path'],
          ['POST', '/api/click?x=1', '', 400, 'needs x and y'],
          ['POST', '/api/scenario/speed?value=32', '', 400, 'use 0.25 to 16'],
          ['POST', '/api/elements/9/9?shown=0', '', 404, 'element'],
          ['POST', '/api/elements/0/0?shown=maybe', '', 400, 'not a switch value'],
          ['PUT', '/api/host/window?value=nowhere', '', 400, 'window is one of main, fallback, none'],
          ['PUT', '/api/host/nosuch?value=1', '', 400, "no host choice 'nosuch'"],
        ];
        const out = [];
        for (const [method, url, body, status, message] of cases) {
          const headers = method === 'GET' ? {} : { 'X-Panelhost': '1' };
          const response = await fetch(url, { method, body, headers });
          const text = await response.text();
          out.push({ url, status: response.status, want: status, ok: response.status === status && text.includes(message), text });
        }
        return out;
      });
      const wrong = answers.filter((a) => !a.ok);
      if (wrong.length) throw new Error('wrong answers: ' + JSON.stringify(wrong).slice(0, 600));
      await page.evaluate(() => fetch('/api/state').then((r) => { if (!r.ok) throw new Error('server gone'); }));
    }],
    ['a host choice changed on the page reaches the panel, marked until it is the default again', async (page) => {
      const host = () => page.evaluate(async () => (await (await fetch('/api/host', { cache: 'no-store' })).json()));
      const valueOf = async (name) => (await host()).choices.find((c) => c.name === name).value;
      await waitFor('the host card', () => page.locator('#host-element-order').count());
      await page.selectOption('#host-element-order', 'bottom-first');
      await waitFor('bottom-first on the host', async () => (await valueOf('element-order')) === 'bottom-first');
      await page.selectOption('#host-window', 'none');
      await waitFor('no window on the host', async () => (await valueOf('window')) === 'none');
      const field = page.locator('#host-update-rate');
      await field.fill('30');
      await field.press('Enter');
      await waitFor('30 updates a second on the host', async () => (await valueOf('update-rate')) === '30');
      await waitFor('the render command to draw on this host', async () => {
        await page.locator('#copy-command').click();
        return /--host element-order=bottom-first --host update-rate=30 --host window=none/.test(
          await page.evaluate(() => window.preview.bench.command));
      });
      await waitFor('the card to mark the three', () => page.evaluate(() =>
        [...document.querySelectorAll('#host-choices [data-changed=true]')].map((e) => e.dataset.choice).join() ===
          'element-order,update-rate,window' &&
        document.getElementById('host-description').textContent ===
          'element-order=bottom-first, update-rate=30, window=none'));
      // A rate out of range is refused: the page says why and shows the host's rate again.
      await field.fill('500');
      await field.press('Enter');
      await waitFor('the refusal in the event log', () => page.evaluate(() =>
        window.preview.log.some((e) => e.kind === 'error' && e.text.includes('a number from 1 to 200'))));
      await waitFor('the field back at 30', async () => (await field.inputValue()) === '30');
      await page.evaluate(() => { window.preview.log = window.preview.log.filter((e) => e.kind !== 'error'); });
      for (const [name, value] of [['element-order', 'top-first'], ['window', 'main']]) {
        await page.selectOption('#host-' + name, value);
        await waitFor(name + ' back to ' + value, async () => (await valueOf(name)) === value);
      }
      await field.fill('20');
      await field.press('Enter');
      await waitFor('the default host again', async () => (await host()).description === 'default host');
      await waitFor('nothing marked', () => page.evaluate(() =>
        document.querySelectorAll('#host-choices [data-changed=true]').length === 0));
      await page.evaluate(() => fetch('/api/state').then((r) => { if (!r.ok) throw new Error('server gone'); }));
      // The card lies low at the side: the cases after this one find the panel where it was.
      await page.evaluate(() => window.scrollTo(0, 0));
    }],
    ...benchCases(kind, context),
  ];
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-test-'));
  const context = {
    // Replaces a file whole, as a linker writing a fresh output does.
    replaceModule(file, bytes) {
      const fresh = file + '.new';
      fs.writeFileSync(fresh, bytes);
      fs.renameSync(fresh, file);
    },
  };
  let kindName;
  let command;
  let args;
  if (option('--fake-server')) {
    kindName = 'fake';
    const module = path.join(work, 'TVK_fake.dial.gau');
    fs.writeFileSync(module, 'FAKE GAUGE 0.1 0.12 0.16\n');
    command = option('--fake-server');
    args = ['--module', module, '--port', '0'];
    context.reloadTarget = { index: 0, path: module };
  } else {
    kindName = 'modules';
    const source = option('--modules');
    for (const name of fs.readdirSync(source).filter((n) => n.endsWith('.gau'))) {
      fs.copyFileSync(path.join(source, name), path.join(work, name));
    }
    // The built-in panel's layout, from a file, when both lamps are built;
    // else the dial alone.
    const lamps = ['TVK_lamp.overspd.gau', 'TVK_lamp.press.gau'].every((n) => fs.existsSync(path.join(work, n)));
    const dial = path.join(work, 'TVK_speed.dial.gau');
    context.panelhost = option('--panelhost');
    context.modulesSource = source;
    if (lamps) {
      context.layout = { path: path.join(work, 'panel.layout'), text: (overspdY, pressY) =>
        `panel 493 326 #303438\ngauge TVK_speed.dial.gau 10 10\ngauge TVK_lamp.overspd.gau 323 ${overspdY}\n` +
        `gauge TVK_lamp.press.gau 323 ${pressY}\n` };
      fs.writeFileSync(context.layout.path, context.layout.text(90, 170));
    }
    context.panelArgs = lamps ? [context.layout.path] : [dial];
    context.hasLamp = lamps;
    context.reloadTarget = { index: 0, path: dial };
    context.restoreModules = () => context.replaceModule(dial, fs.readFileSync(path.join(source, path.basename(dial))));
    command = context.panelhost;
    // A recorded log far larger than a request body may be, read from disk.
    context.log = writeLongLog(path.join(work, 'long-flight.csv'));
    args = ['serve', ...context.panelArgs, '--scenario', context.log.path, '--port', '0'];
  }
  const kind = panelKinds[kindName];
  const server = await startServer(command, args);
  // However this script ends, the server ends with it.
  process.on('exit', () => server.child.kill('SIGTERM'));
  context.serverOutput = server.output;
  context.printedAddress = server.url;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1400, height: 900 },
    acceptDownloads: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
  });
  let passed = 0;
  let failed = 0;
  try {
    const page = browser.pages()[0] || await browser.newPage();
    page.on('pageerror', (error) => console.log('page error: ' + error.message));
    context.goodModule = fs.readFileSync(context.reloadTarget.path);
    await openPage(page, server.url);
    if (kind.setUp) await kind.setUp(page, context, work);
    await page.selectOption('#zoom', '1');
    for (const [name, run] of buildCases(kind, context)) {
      if (kind.skip && kind.skip(name, context)) {
        console.log('skip ' + name + ': ' + kind.skip(name, context));
        continue;
      }
      try {
        await run(page);
        passed++;
        console.log('ok   ' + name);
      } catch (error) {
        failed++;
        console.log('FAIL ' + name + ': ' + error.message);
      }
    }
    const shot = option('--screenshot');
    if (shot) {
      await showAtWork(page, kind, context);
      fs.mkdirSync(path.dirname(shot), { recursive: true });
      await page.screenshot({ path: shot, fullPage: true });
      console.log('screenshot: ' + shot);
    }
  } finally {
    server.child.kill('SIGTERM');
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
}

main().catch((error) => { console.error(error); process.exit(1); });
