// The page's keys: space plays or pauses, arrows step a frame, + and − zoom,
// ? lists them.
import { $ } from './dom.js';
import { stepZoom } from './panel_view.js';
import { togglePlay, stepScenario } from './scenario_player.js';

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
