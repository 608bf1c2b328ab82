// The modules' mouse areas: hover shows an area's cursor, help id and event;
// a click goes to the host, which sends the event of the area under it.
import { $ } from './dom.js';
import { send, noteChange } from './api.js';
import { canvas, panelPoint } from './panel_view.js';

export let areas = [];
export function setAreas(list) { areas = list; }

function areaAt(point) {
  return areas.find((a) => point.x >= a.x && point.x < a.x + a.w && point.y >= a.y && point.y < a.y + a.h);
}

canvas.addEventListener('mousemove', (event) => {
  const point = panelPoint(event);
  const area = areaAt(point);
  $('hover-x').textContent = point.x;
  $('hover-y').textContent = point.y;
  $('hover-gauge').textContent = area ? area.gauge : 'none';
  $('hover-cursor').textContent = area ? area.cursor : '–';
  $('hover-help').textContent = area ? area.help : '–';
  $('hover-event').textContent = area ? area.event : '–';
  canvas.style.cursor = area ? 'pointer' : 'crosshair';
  const outline = $('area-outline');
  outline.hidden = !area;
  if (area) {
    const scale = canvas.getBoundingClientRect().width / canvas.width;
    Object.assign(outline.style, { left: area.x * scale + 'px', top: area.y * scale + 'px',
      width: area.w * scale + 'px', height: area.h * scale + 'px' });
  }
});
canvas.addEventListener('mouseleave', () => { $('area-outline').hidden = true; });
canvas.addEventListener('click', async (event) => {
  const point = panelPoint(event);
  noteChange('click', point);
  await send('POST', '/api/click?x=' + point.x + '&y=' + point.y, '');
});
