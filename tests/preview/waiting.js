// Waiting in the browser tests: a pause, and a check repeated until it holds.
'use strict';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, check, timeoutMs = 8000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const last = await check();
    if (last) return last;
    await sleep(50);
  }
  throw new Error('timed out waiting for ' + what);
}

module.exports = { sleep, waitFor };
