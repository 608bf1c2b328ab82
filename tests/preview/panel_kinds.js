// Where the browser tests look on each kind of panel: variable names, pixels
// that show the pointer and the lamp, the click areas, and how to change a
// module on disk.
'use strict';

const near = (pixel, colour, tolerance = 40) => pixel.every((v, i) => Math.abs(v - colour[i]) <= tolerance);
const brightness = (pixel) => pixel[0] + pixel[1] + pixel[2];

function expectThat(condition, message) {
  if (!condition) throw new Error(message);
}

// The fake panel: dial centre (146, 153), 0 kt straight up, 900 kt at 300°.
const fake = {
  names: { airspeed: 'airspeed', flaps: 'flaps', index: 'index_speed' },
  pointer: {
    speed: 450,                   // 150° clockwise from straight up
    probes: [[146, 53], [196, 240]],
    expect(atRest, turned) {
      expectThat(near(atRest[0], [255, 255, 255]), 'pointer not up at 0 kt: ' + atRest[0]);
      expectThat(!near(atRest[1], [255, 255, 255]), 'pointer already at 450 kt');
      expectThat(!near(turned[0], [255, 255, 255]), 'pointer still up at 450 kt');
      expectThat(near(turned[1], [255, 255, 255]), 'pointer not at 450 kt: ' + turned[1]);
    },
  },
  lamp: {
    probe: [385, 44],
    expect(dark, lit) {
      expectThat(brightness(lit) > brightness(dark) + 200, 'lamp did not light: ' + dark + ' -> ' + lit);
    },
  },
  rightArea: [260, 270],
  gap: [246, 270],
  reload: {
    probe: [100, 100],
    newContent: () => 'FAKE GAUGE 0.6 0.2 0.2\n',
    expect(before, after) {
      expectThat(near(after, [153, 51, 51], 3) && !near(before, after, 3), 'face did not change: ' + before + ' -> ' + after);
    },
  },
};

module.exports = { panelKinds: { fake } };
