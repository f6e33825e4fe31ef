// Edit > Fill on a layer's own pixels: a colour laid over the whole layer at
// an opacity, as one history entry that undo takes back byte for byte.
import { compositeNormalDithered } from '../../engine/compositing/compositing-ops.js';
import { allocBuffer, fillBuffer } from '../../engine/compositing/pixel-buffers.js';
import { takeRegionSnapshot } from './history.js';

// The opaque pixel word of 0xRRGGBB (A << 24 | B << 16 | G << 8 | R).
export function opaqueWord(rgb) {
  return ((0xff << 24) | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0;
}

// Lays rgb over the layer at opacity (0 to 1); at full opacity every pixel
// becomes the colour, below it the colour is composited over what is there.
// Answers whether anything was filled.
export function fillLayer(doc, layer, rgb, opacity = 1) {
  if (!layer?.hasPixels() || !(opacity > 0)) return false;
  const rect = layer.rect;
  const snapshot = takeRegionSnapshot(layer, rect);
  if (!snapshot) return false;
  if (opacity >= 1) {
    fillBuffer(layer.buffer, opaqueWord(rgb));
  } else {
    const colour = allocBuffer(rect.area() * 4);
    fillBuffer(colour, opaqueWord(rgb));
    compositeNormalDithered(colour, rect, layer.buffer, rect, rect, opacity);
  }
  doc.markDirty(rect);
  doc.modified = true;
  doc.stateChanged = true;
  doc.history?.push?.({ labelKey: 'edit.fill', data: { snapshots: [snapshot] } });
  return true;
}
