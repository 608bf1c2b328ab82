// Reads the frame stream: one response that carries each new picture as the
// rectangle that changed, raw RGBA after a 20-byte header (length, frame
// number, panel size, rectangle; little-endian). The server skips pictures
// the page is too slow for, so none queue up here.
import { $, stats } from './dom.js';
import { canvas, context, applyZoom } from './panel_view.js';
import { setConnection } from './connection_status.js';

let pulling = false;               // the frame stream is being read

function drawFrameMessage(view, bytes) {
  const number = view.getUint32(4, true);
  const width = view.getUint16(8, true);
  const height = view.getUint16(10, true);
  const x = view.getUint16(12, true), y = view.getUint16(14, true);
  const w = view.getUint16(16, true), h = view.getUint16(18, true);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    applyZoom();
  }
  if (w > 0 && h > 0) {
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset + 20, w * h * 4);
    context.putImageData(new ImageData(pixels, w, h), x, y);
  }
  if (number === stats.frame) return;      // an idle stream's sign of life
  stats.frame = number;
  stats.framesDrawn++;
  $('frame-number').textContent = stats.frame;
}

export async function streamFrames() {
  if (pulling) return;
  pulling = true;
  for (;;) {
    try {
      const response = await fetch('/api/frames', { cache: 'no-store' });
      if (!response.ok) throw new Error('frame stream answered ' + response.status);
      const reader = response.body.getReader();
      let pending = new Uint8Array(0);
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        let data = value;
        if (pending.length) {
          data = new Uint8Array(pending.length + value.length);
          data.set(pending);
          data.set(value, pending.length);
        }
        let at = 0;
        const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
        while (data.length - at >= 4) {
          const size = 4 + view.getUint32(at, true);
          if (data.length - at < size) break;
          drawFrameMessage(new DataView(data.buffer, data.byteOffset + at, size), data.subarray(at, at + size));
          at += size;
        }
        pending = data.slice(at);
      }
      throw new Error('frame stream ended');
    } catch (e) {
      setConnection('reconnecting', 'bad');
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

let fpsCount = 0;
setInterval(() => {
  $('fps').textContent = stats.framesDrawn - fpsCount;
  fpsCount = stats.framesDrawn;
}, 1000);
