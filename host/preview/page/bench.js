// What the designer's bench keeps between its parts: the element table, the
// newest state, the session being recorded and the last one, and whether
// the page's saved state is back (window.preview.bench for the tests).
import { stats } from './dom.js';

export const bench = { elements: [], state: null, recording: null, lastRecording: '', restored: false };
stats.bench = bench;
