// What the browser tests look for on each kind of panel: variable names, the
// pixels that show the pointer and the lamp, and how a module is replaced.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const near = (pixel, colour, tolerance = 40) => pixel.every((v, i) => Math.abs(v - colour[i]) <= tolerance);

function expectThat(condition, message) {
  if (!condition) throw new Error(message);
}

function grid(x0, y0, width, height, step) {
  const points = [];
  for (let y = y0; y < y0 + height; y += step) for (let x = x0; x < x0 + width; x += step) points.push([x, y]);
  return points;
}

const names = { airspeed: 'airspeed', flaps: 'flaps', index: 'index_speed' };

// The fake panel: dial centre (146, 153), 0 kt straight up, 900 kt at 300°,
// the lamp at (310, 20), the face colour from the module file.
const fake = {
  names,
  skip(name) { return name.includes('scenario player') ? 'the fake panel has no scenarios' : ''; },
  pointer: {
    speed: 450,                   // 150° clockwise from straight up
    async check(page, { atRest, turned, pixelsAt }) {
      const probes = [[146, 53], [196, 240]];
      const rest = await pixelsAt(page, atRest, probes);
      const moved = await pixelsAt(page, turned, probes);
      const white = [255, 255, 255];
      expectThat(near(rest[0], white) && !near(rest[1], white), 'pointer not straight up at 0 kt: ' + rest);
      expectThat(!near(moved[0], white) && near(moved[1], white), 'pointer not at 150° for 450 kt: ' + moved);
    },
  },
  lamp: { probes: grid(320, 30, 130, 30, 10) },
  reload: {
    probes: [[100, 100]],
    newContent: () => 'FAKE GAUGE 0.6 0.2 0.2\n',
    check(before, after) {
      expectThat(near(after[0], [153, 51, 51], 3) && !near(before[0], after[0], 3),
        'the new face colour did not show: ' + before[0] + ' -> ' + after[0]);
    },
  },
};

// The real modules: the dial alone at (0, 0), or the built-in panel (dial at
// (10, 10), flap overspeed lamp at (323, 90)). The page must show exactly
// what `panelhost render` draws for the same variables.
const modules = {
  names,
  skip(name, context) {
    if (name.includes('overspeed lamp') && !context.hasLamp) return 'the lamp modules are not built yet';
    return '';
  },
  pointer: {
    speed: 450,
    async check(page, { atRest, turned, pixelsAt, context }) {
      const size = await page.evaluate(() => [document.getElementById('panel').width,
        document.getElementById('panel').height]);
      const probes = grid(0, 0, size[0], size[1], 3);
      const rest = await pixelsAt(page, atRest, probes);
      const moved = await pixelsAt(page, turned, probes);
      const changed = probes.filter((_, i) => !near(rest[i], moved[i], 30)).length;
      expectThat(changed > 100, 'the pointer did not turn: ' + changed + ' probe pixels changed');

      const state = await page.evaluate(async () => (await fetch('/api/state')).json());
      const reference = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'preview-ref-')), 'panel.png');
      const sets = state.variables.flatMap((v) => ['--set', v.hex + '=' + v.value]);
      execFileSync(context.panelhost, ['render', ...context.panelArgs, ...sets, '-o', reference]);
      const expected = await pixelsAt(page, fs.readFileSync(reference), probes);
      fs.rmSync(path.dirname(reference), { recursive: true, force: true });
      const wrong = probes.filter((_, i) => !near(moved[i], expected[i], 2));
      const first = probes.indexOf(wrong[0]);
      expectThat(wrong.length === 0, wrong.length + ' pixels differ from panelhost render, first at ' + wrong[0] +
        ': ' + moved[first] + ' instead of ' + expected[first]);
    },
  },
  lamp: { probes: grid(333, 100, 130, 30, 4) },
  reload: {
    probes: grid(0, 0, 293, 306, 7),
    newContent: (file) => fs.readFileSync(file),
    check(before, after) {
      const wrong = before.filter((p, i) => !near(p, after[i], 2)).length;
      expectThat(wrong === 0, 'the reloaded module draws differently at ' + wrong + ' pixels');
    },
  },
};

module.exports = { panelKinds: { fake, modules } };
