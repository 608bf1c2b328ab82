// Under the cursor: the colour of the panel pixel and the element drawn there.
import { $ } from './dom.js';
import { canvas, context, panelPoint } from './panel_view.js';
import { bench } from './bench.js';
import { elementLabel } from './element_table.js';

function hex2(v) { return v.toString(16).padStart(2, '0'); }

function elementAt(point) {
  for (let i = bench.elements.length - 1; i >= 0; i--) {
    const e = bench.elements[i];
    if (e.drawn && point.x >= e.x && point.x < e.x + e.w && point.y >= e.y && point.y < e.y + e.h) return e;
  }
  return null;
}

canvas.addEventListener('mousemove', (event) => {
  const point = panelPoint(event);
  if (point.x < 0 || point.y < 0 || point.x >= canvas.width || point.y >= canvas.height) return;
  const [r, g, b] = context.getImageData(point.x, point.y, 1, 1).data;
  const colour = '#' + hex2(r) + hex2(g) + hex2(b);
  $('hover-colour').textContent = colour + ' (' + r + ', ' + g + ', ' + b + ')';
  $('hover-swatch').style.background = colour;
  const element = elementAt(point);
  $('hover-element').textContent = element ? elementLabel(element) : 'none';
});
