// Overlays on the panel: every mouse area with its cursor, help id and
// event, and each needle's calibration points.
import { $ } from './dom.js';
import { canvas, currentZoom } from './panel_view.js';
import { areas } from './mouse_areas.js';
import { bench } from './bench.js';

export function drawAreas() {
  const overlay = $('areas-overlay');
  overlay.hidden = !$('show-areas').checked;
  overlay.textContent = '';
  if (overlay.hidden) return;
  const z = currentZoom();
  for (const a of areas) {
    const box = document.createElement('div');
    box.className = 'area-box';
    Object.assign(box.style, { left: a.x * z + 'px', top: a.y * z + 'px', width: a.w * z + 'px', height: a.h * z + 'px' });
    box.textContent = 'cursor ' + a.cursor + ' · help ' + a.help + ' · event ' + a.event;
    overlay.append(box);
  }
}

const svgNs = 'http://www.w3.org/2000/svg';
function svg(name, attributes, text) {
  const node = document.createElementNS(svgNs, name);
  for (const [k, v] of Object.entries(attributes)) node.setAttribute(k, v);
  if (text !== undefined) node.textContent = text;
  return node;
}

function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Puts a label at the first of its places where its box overlaps no label
// placed before; a label with no free place is left out (its tick stays).
function placeLabel(overlay, placed, places, className, text) {
  const node = svg('text', { class: className }, text);
  overlay.append(node);
  for (const [x, y] of places) {
    node.setAttribute('x', x);
    node.setAttribute('y', y);
    const box = node.getBBox();
    if (placed.some((other) => overlaps(box, other))) continue;
    placed.push(box);
    return;
  }
  node.remove();
}

// Each table point as a tick from the needle's pivot at the point's bearing,
// labelled with its value, and the scale between neighbouring points as an
// arc with the value step per degree. Labels never cover each other.
export function drawCalibration() {
  const overlay = $('calibration-overlay');
  overlay.hidden = !$('show-calibration').checked;
  overlay.textContent = '';
  if (overlay.hidden) return;
  const z = currentZoom();
  overlay.setAttribute('width', canvas.width * z);
  overlay.setAttribute('height', canvas.height * z);
  const placed = [];
  for (const e of bench.elements.filter((n) => n.kind === 'needle' && n.table.length > 0)) {
    const cx = (e.pivot_x + 0.5) * z, cy = (e.pivot_y + 0.5) * z;
    const radius = Math.max(e.w, e.h, 40) / 2 * z;
    const at = (angle, r) => [cx + r * Math.cos(angle * Math.PI / 180), cy + r * Math.sin(angle * Math.PI / 180)];
    e.table.forEach(([value, angle], i) => {
      const [x0, y0] = at(angle, radius * 0.75);
      const [x1, y1] = at(angle, radius);
      overlay.append(svg('line', { x1: x0, y1: y0, x2: x1, y2: y1, class: 'cal-point' }));
      const gap = 12 * Math.min(z, 2);
      placeLabel(overlay, placed, [1, 2, 3].map((k) => at(angle, radius + gap * k)), 'cal-label', String(value));
      if (i === 0) return;
      const [value0, angle0] = e.table[i - 1];
      let sweep = angle - angle0;
      if (sweep > 180) sweep -= 360;
      if (sweep < -180) sweep += 360;
      const [ax, ay] = at(angle0, radius * 0.9);
      const [bx, by] = at(angle, radius * 0.9);
      overlay.append(svg('path', { d: `M ${ax} ${ay} A ${radius * 0.9} ${radius * 0.9} 0 0 ${sweep > 0 ? 1 : 0} ${bx} ${by}`,
        class: 'cal-arc' }));
      const perDegree = sweep === 0 ? 0 : (value - value0) / Math.abs(sweep);
      placeLabel(overlay, placed, [0.62, 0.5, 0.38].map((r) => at(angle0 + sweep / 2, radius * r)), 'cal-scale',
        perDegree.toFixed(2) + '/°');
    });
  }
}
