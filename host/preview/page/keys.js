// The page's keys: space plays or pauses, arrows step a frame, + and − zoom,
// ? lists them. Keys a focused control answers itself (a slider's arrows,
// Home/End and PageUp/PageDown, space on a button or a tick box) stay with it.
import { $ } from './dom.js';
import { stepZoom } from './panel_view.js';
import { togglePlay, stepScenario } from './scenario_player.js';

document.addEventListener('keydown', (event) => {
  const target = event.target;
  const typing = target instanceof HTMLInputElement && target.type !== 'checkbox' && target.type !== 'range' ||
    target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;
  const sliderKeys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown'];
  const slider = target instanceof HTMLInputElement && target.type === 'range' && sliderKeys.includes(event.key);
  const pressable = (target instanceof HTMLButtonElement || target instanceof HTMLInputElement && target.type === 'checkbox') &&
    (event.key === ' ' || event.key === 'Enter');
  if (typing || slider || pressable || event.ctrlKey || event.metaKey || event.altKey) return;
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
