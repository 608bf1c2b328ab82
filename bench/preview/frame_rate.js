// Frames a second that reach the preview page while the airspeed sweeps, and
// the host's CPU use meanwhile. Starts `panelhost serve` on a free loopback
// port, opens the page in headless Chromium, moves the airspeed slider on
// every animation frame for a fixed time, and reads the server's CPU time
// from /proc; several sweeps in a row, the median reported, since a shared
// machine moves single figures by a point or two. Usage:
//   node frame_rate.js --panelhost BIN [LAYOUT|MODULE] [--seconds N] [--runs N]
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require(path.join(__dirname, '../../tests/preview/node_modules/playwright-core'));

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
}

// User plus system CPU seconds of a process.
function cpuSeconds(pid) {
  const fields = fs.readFileSync('/proc/' + pid + '/stat', 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks (100 Hz)
}

async function main() {
  const seconds = Number(option('--seconds', '10'));
  const runs = Math.max(1, Number(option('--runs', '3')));
  const panel = process.argv.slice(2).filter((a, i, all) => !a.startsWith('--') && !all[i - 1]?.startsWith('--'));
  const server = spawn(option('--panelhost'), ['serve', ...panel, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (d) => {
      out += d;
      const match = /http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/.exec(out);  // with the access key
      if (match) resolve(match[0]);
    });
    server.on('exit', (code) => reject(new Error('server exited ' + code)));
  });
  process.on('exit', () => server.kill('SIGTERM'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'preview-bench-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, viewport: { width: 1400, height: 900 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = browser.pages()[0] || await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.preview && window.preview.framesDrawn > 0 &&
      document.querySelector('input[type=range][data-variable="airspeed"]'));

    // Idle first: nothing moves, so next to nothing should be sent.
    const idleStart = cpuSeconds(server.pid);
    const idleFrames = await page.evaluate(() => window.preview.framesDrawn);
    await page.waitForTimeout(3000);
    const idle = {
      frames: (await page.evaluate(() => window.preview.framesDrawn)) - idleFrames,
      cpu: (cpuSeconds(server.pid) - idleStart) / 3,
    };

    const serverFrame = () => page.evaluate(async () => (await (await fetch('/api/state')).json()).frame);
    const sweeps = [];
    for (let run = 0; run < runs; run++) {
      const madeStart = await serverFrame();
      const cpuStart = cpuSeconds(server.pid);
      const wallStart = Date.now();
      const { frames, steps } = await page.evaluate((seconds) => new Promise((resolve) => {
        const slider = document.querySelector('input[type=range][data-variable="airspeed"]');
        const start = performance.now();
        const first = window.preview.framesDrawn;
        let steps = 0;
        function step(now) {
          const t = (now - start) / 1000;
          if (t >= seconds) { resolve({ frames: window.preview.framesDrawn - first, steps }); return; }
          steps++;
          // 0 to 850 kt and back every 4 seconds.
          const phase = (t % 4) / 4;
          slider.value = String(Math.round(850 * (phase < 0.5 ? phase * 2 : 2 - phase * 2)));
          slider.dispatchEvent(new Event('input'));
          requestAnimationFrame(step);
        }
        requestAnimationFrame(step);
      }), seconds);
      const wall = (Date.now() - wallStart) / 1000;
      const cpu = (cpuSeconds(server.pid) - cpuStart) / wall;
      const made = (await serverFrame()) - madeStart;
      sweeps.push({ fps: frames / wall, cpu, made: made / wall, steps: steps / wall, wall });
    }
    const median = [...sweeps].sort((a, b) => a.cpu - b.cpu)[Math.floor((sweeps.length - 1) / 2)];
    const each = sweeps.map((s) => (s.cpu * 100).toFixed(1) + '%').join(', ');
    console.log(`sweep: ${median.fps.toFixed(1)} frames/s delivered to the page over ${median.wall.toFixed(1)} s; ` +
      `host CPU ${(median.cpu * 100).toFixed(1)}% of one core (the host made ${median.made.toFixed(1)} frames/s)` +
      (sweeps.length > 1 ? `; the median of ${sweeps.length} sweeps, CPU ${each}` : ''));
    console.log(`page:  ${median.steps.toFixed(1)} animation frames/s (each moved the slider once)`);
    console.log(`idle:  ${idle.frames} frames in 3 s; host CPU ${(idle.cpu * 100).toFixed(1)}% of one core`);
  } finally {
    server.kill('SIGTERM');
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
