// The page's elements by id, and the counters the browser tests and the
// benchmark read (window.preview).
export const $ = (id) => document.getElementById(id);

export const stats = { framesDrawn: 0, frame: 0, soundsStarted: [], log: [] };
window.preview = stats;
