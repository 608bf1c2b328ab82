// The flight's video plays in the browser: panelhost flies the built-in
// flight, then headless Chromium loads DIR/flight.webm in a <video> element
// and checks its length, its picture and its sound track.
//   node flight_video_test.js --panelhost BIN --gauges DIR
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error('missing ' + name);
  return process.argv[at + 1];
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'flight-video-'));
  const output = execFileSync(option('--panelhost'),
    ['fly', '--quiet', '--gauges', option('--gauges'), '-o', work], { encoding: 'utf8' });
  const flown = /flew .*: ([0-9.]+) s, (\d+) video frames/.exec(output);
  if (!flown) throw new Error('unexpected summary: ' + output);
  const frames = Number(flown[2]);
  fs.writeFileSync(path.join(work, 'index.html'),
    '<!doctype html><video id="v" src="flight.webm" muted preload="auto"></video>');

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'flight-video-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
      '--enable-blink-features=AudioVideoTracks'],
  });
  const failures = [];
  const check = (ok, what) => {
    console.log((ok ? 'ok   ' : 'FAIL ') + what);
    if (!ok) failures.push(what);
  };
  try {
    const page = browser.pages()[0] || await browser.newPage();
    await page.goto('file://' + path.join(work, 'index.html'));
    const video = await page.evaluate(() => new Promise((resolve) => {
      const v = document.getElementById('v');
      const report = () => resolve({
        error: v.error ? v.error.code + ' ' + v.error.message : null,
        duration: v.duration,
        width: v.videoWidth,
        audioTracks: v.audioTracks ? v.audioTracks.length : -1,
        audioBytes: v.webkitAudioDecodedByteCount,
        videoFrames: v.webkitDecodedFrameCount,
      });
      v.onerror = report;
      // Play a second to see both streams decode, then report.
      v.oncanplay = () => {
        v.oncanplay = null;
        v.play().then(() => setTimeout(report, 1500), report);
      };
      setTimeout(report, 20000);
    }));
    console.log(JSON.stringify(video));
    check(video.error === null, 'the video loads without error');
    check(Math.abs(video.duration - frames / 10) < 0.3,
      'its duration is ' + frames + ' frames at 10 per second (' + (frames / 10) + ' s): ' + video.duration);
    check(video.width > 0 && video.videoFrames > 0, 'its picture decodes');
    check(video.audioTracks === 1, 'it has one audio track');
    check(video.audioBytes > 0, 'its sound decodes');
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (failures.length) {
    console.log(failures.length + ' failed');
    process.exit(1);
  }
}

main().catch((error) => {
  console.log('FAIL ' + error.message);
  process.exit(1);
});
