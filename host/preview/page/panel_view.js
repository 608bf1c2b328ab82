// The panel's canvas: its zoom in whole factors, placed on whole screen
// pixels, and the panel pixel under a mouse event.
import { $ } from './dom.js';

export const canvas = $('panel');
export const context = canvas.getContext('2d');
export let zoomChoice = 'fit';

// Whole factors only, so every panel pixel is the same square of screen
// pixels; "fit" is the largest that fits the bench.
const maxZoom = 8;
function zoomFactor() {
  if (zoomChoice !== 'fit') return Number(zoomChoice);
  const room = $('panel-box').parentElement.clientWidth - 56;
  return Math.max(1, Math.min(maxZoom, Math.floor(room / canvas.width)));
}

export function applyZoom() {
  const zoom = zoomFactor();
  canvas.style.width = (canvas.width * zoom) + 'px';
  canvas.style.height = (canvas.height * zoom) + 'px';
  snapToPixels();
  document.dispatchEvent(new CustomEvent('panel-zoom', { detail: zoom }));
}

// Sets the zoom to "fit" or a factor, or steps it by +1 or -1 from where it stands.
export function setZoom(choice) {
  zoomChoice = String(choice);
  $('zoom').value = zoomChoice;
  applyZoom();
}
export function stepZoom(by) { setZoom(Math.max(1, Math.min(maxZoom, zoomFactor() + by))); }

// The zoom the canvas is shown at now.
export function currentZoom() { return canvas.getBoundingClientRect().width / canvas.width || 1; }

// Centring or a header of fractional height can leave the panel on part of a
// pixel, which blurs every gauge pixel; place it on whole screen pixels.
function snapToPixels() {
  const box = $('panel-box');
  const stage = box.parentElement;
  box.style.margin = '0';
  const rect = box.getBoundingClientRect();
  const room = stage.clientWidth - 56 - rect.width;       // 28 px padding each side
  const left = Math.max(0, Math.floor(room / 2));
  box.style.marginLeft = (left + Math.ceil(rect.left) - rect.left) + 'px';
  box.style.marginTop = (Math.ceil(rect.top) - rect.top) + 'px';
}
window.addEventListener('resize', applyZoom);
$('zoom').addEventListener('change', (e) => setZoom(e.target.value));
// The wheel over the panel zooms it, whole factors at a time.
$('panel-box').addEventListener('wheel', (e) => {
  e.preventDefault();
  stepZoom(e.deltaY < 0 ? 1 : -1);
}, { passive: false });

// The panel pixel under a mouse event.
export function panelPoint(event) {
  const rect = canvas.getBoundingClientRect();
  return {
    x: Math.floor((event.clientX - rect.left) * canvas.width / rect.width),
    y: Math.floor((event.clientY - rect.top) * canvas.height / rect.height),
  };
}
