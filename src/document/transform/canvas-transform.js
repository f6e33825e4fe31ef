// Changes of the whole canvas, every layer and the document's size, each one
// history entry: Image > Image Rotation (turning or flipping through the
// transform tools' resampling), Image > Canvas Size (the pixels kept in place
// against an anchor, new area transparent) and Image > Image Size (every layer
// resampled to the new size).
import { get as t } from '../../core/i18n/locale.js';
import { Matrix2D } from '../../core/matrix-2d.js';
import { Rect } from '../../core/rect.js';
import { showToast } from '../../core/toast.js';
import { allocBuffer, copyPixels } from '../../engine/compositing/pixel-buffers.js';
import { takeLayerSnapshot } from '../model/history.js';
import { settle, transformLayerPixels } from './transform-tool-base.js';

// The document's size, as a history snapshot: a canvas change swaps it with
// the size of before. It holds no pixels and no layer.
class CanvasSizeSnapshot {
  constructor(doc) {
    this.doc = doc;
    this.layer = null;
    this.pixelContent = null;
    this.byteLength = 0;
    this.kept = { width: doc.width, height: doc.height };
    this.rect = new Rect();
  }

  canSwap() {
    return true;
  }

  swap() {
    const { doc } = this;
    const before = doc.bounds;
    [doc.width, doc.height, this.kept] = [this.kept.width, this.kept.height, { width: doc.width, height: doc.height }];
    return before.union(doc.bounds);
  }
}

// A size that is a whole number but for rounding noise is that number;
// anything else is rounded up, so the turned canvas holds all of the old one.
const wholeSize = (v) => (Math.abs(v - Math.round(v)) < 1e-6 ? Math.round(v) : Math.ceil(v));

// The canvas turned clockwise by `degrees` about its centre: the matrix from
// old document pixels to new ones and the new size, which bounds the turned canvas.
export function canvasRotation(width, height, degrees) {
  const theta = (-degrees * Math.PI) / 180;
  const cos = Math.abs(Math.cos(theta));
  const sin = Math.abs(Math.sin(theta));
  const w = Math.max(1, wholeSize(width * cos + height * sin));
  const h = Math.max(1, wholeSize(width * sin + height * cos));
  const matrix = settle(new Matrix2D().translate(-width / 2, -height / 2).rotate(theta).translate(w / 2, h / 2));
  return { matrix, width: w, height: h };
}

// The canvas mirrored about its vertical centre line ("Hrzn") or its
// horizontal one ("Vrtc"); null for another axis.
export function canvasFlip(width, height, axis) {
  if (axis === 'Hrzn') return { matrix: new Matrix2D(-1, 0, 0, 1, width, 0), width, height };
  if (axis === 'Vrtc') return { matrix: new Matrix2D(1, 0, 0, -1, 0, height), width, height };
  return null;
}

// Whether the document holds only what a canvas change knows how to carry:
// layers' own pixels, no masks, extra channels, selection or paths.
function onlyLayerPixels(doc) {
  if (doc.channels?.length || doc.selectionMask || doc.paths?.length) return false;
  return doc.layers.every((l) => !l.getMask() && !l.smartFilterMask && !l.add?.vmsk && !l.add?.vsms);
}

// Replaces each pixel layer's raster by rasterOf(layer) ({buffer, rect}, or
// null to refuse: the user was told why) and the canvas size by width ×
// height, as one history entry labelled labelKey. Answers whether it did;
// otherwise the document is as it was.
export function changeCanvas(doc, { width, height, rasterOf, refusalKey = 'canvasNotices.onlyLayerPixels' }, labelKey) {
  if (!onlyLayerPixels(doc)) {
    showToast(t(refusalKey));
    return false;
  }
  const results = [];
  for (const layer of doc.layers) {
    if (!layer.hasPixels()) continue;
    const result = rasterOf(layer);
    if (!result) return false;
    results.push([layer, result]);
  }
  // The size first, so undo (which swaps in reverse) restores it last and
  // marks the whole canvas of before for the composite.
  const snapshots = [new CanvasSizeSnapshot(doc)];
  for (const [layer, result] of results) {
    snapshots.push(takeLayerSnapshot(layer));
    layer.buffer = result.buffer;
    layer.rect = result.rect;
  }
  doc.width = width;
  doc.height = height;
  doc.markDirty();
  doc.modified = true;
  doc.stateChanged = true;
  doc.history?.push?.({ labelKey, data: { snapshots } });
  return true;
}

// Applies {matrix, width, height} to the canvas as one history entry labelled
// labelKey. Answers whether it did; otherwise the document is as it was and the
// user was told why.
export function transformCanvas(doc, { matrix, width, height }, labelKey) {
  return changeCanvas(doc, { width, height, rasterOf: (layer) => transformLayerPixels(layer, matrix) }, labelKey);
}

// Where the old canvas sits in the new one for an anchor (0 to 8, rows of
// three from the top left): its top left corner. A centred odd difference
// leaves the extra pixel on the right or at the bottom.
export function anchorOffset(oldWidth, oldHeight, width, height, anchor) {
  const column = anchor % 3;
  const row = Math.floor(anchor / 3);
  const place = (from, to, at) => (at === 0 ? 0 : at === 2 ? to - from : Math.floor((to - from) / 2));
  return { x: place(oldWidth, width, column), y: place(oldHeight, height, row) };
}

// Image > Canvas Size: every layer becomes the new canvas, its pixels kept
// where the anchor puts the old canvas, whatever falls outside cut off and the
// new area transparent.
export function resizeCanvas(doc, width, height, anchor = 4) {
  const offset = anchorOffset(doc.width, doc.height, width, height, anchor);
  const bounds = new Rect(0, 0, width, height);
  const rasterOf = (layer) => {
    const buffer = allocBuffer(width * height * 4);
    const moved = new Rect(layer.rect.x + offset.x, layer.rect.y + offset.y, layer.rect.width, layer.rect.height);
    copyPixels(layer.buffer, moved, buffer, bounds, bounds);
    return { buffer, rect: bounds };
  };
  return changeCanvas(doc, { width, height, rasterOf, refusalKey: 'canvasNotices.resizeOnlyLayerPixels' }, 'dialogs.canvasSize');
}

// A layer's raster with a border of one pixel copied from its edge, so that
// resampling near the edge blends with the edge's own colour rather than with
// the transparency outside.
function withEdgeBorder(layer) {
  const { x, y, width, height } = layer.rect;
  const rect = new Rect(x - 1, y - 1, width + 2, height + 2);
  const buffer = allocBuffer(rect.area() * 4);
  const stride = rect.width * 4;
  const row = width * 4;
  for (let r = 0; r < height; r++) {
    const to = (r + 1) * stride + 4;
    buffer.set(layer.buffer.subarray(r * row, (r + 1) * row), to);
    buffer.copyWithin(to - 4, to, to + 4);
    buffer.copyWithin(to + row, to + row - 4, to + row);
  }
  buffer.copyWithin(0, stride, 2 * stride);
  buffer.copyWithin((rect.height - 1) * stride, (rect.height - 2) * stride, (rect.height - 1) * stride);
  return { buffer, rect };
}

// Image > Image Size: every layer resampled (bilinear, through the transform
// tools' resampling) by the ratio of the new size to the old, then cut to the
// new canvas.
export function resizeImage(doc, width, height) {
  const matrix = new Matrix2D(width / doc.width, 0, 0, height / doc.height, 0, 0);
  const rasterOf = (layer) => {
    const padded = withEdgeBorder(layer);
    const result = transformLayerPixels(padded, matrix);
    if (!result) return null;
    // The layer's edges scaled and rounded: a layer that covered the canvas covers the new one.
    const { x, y } = layer.rect;
    const left = Math.round(x * matrix.a);
    const top = Math.round(y * matrix.d);
    const scaled = new Rect(left, top, Math.max(1, Math.round((x + layer.rect.width) * matrix.a) - left),
      Math.max(1, Math.round((y + layer.rect.height) * matrix.d) - top));
    const buffer = allocBuffer(scaled.area() * 4);
    copyPixels(result.buffer, result.rect, buffer, scaled, scaled);
    return { buffer, rect: scaled };
  };
  return changeCanvas(doc, { width, height, rasterOf, refusalKey: 'canvasNotices.resizeOnlyLayerPixels' }, 'dialogs.imageSize');
}

const isDocumentTarget = (descriptor) => {
  const ref = descriptor?.null?.v?.[0]?.v;
  return ref == null || ref.classID === 'Dcmn';
};

// The performers of the recordable actions {uf "rotateEventEnum" | "flip",
// actionDescriptor} on the document's canvas; each answers false for a
// descriptor it cannot perform.
export function rotateCanvasAction(doc, descriptor) {
  const angle = descriptor?.Angl?.v?.val;
  if (!isDocumentTarget(descriptor) || !Number.isFinite(angle)) {
    console.warn('Quillavent: no canvas rotation in', JSON.stringify(descriptor ?? null));
    return false;
  }
  if (angle % 360 === 0) return true;
  return transformCanvas(doc, canvasRotation(doc.width, doc.height, angle), 'edit.rotate');
}

export function flipCanvasAction(doc, descriptor) {
  const axis = descriptor?.Axis?.v?.Ornt;
  const flip = isDocumentTarget(descriptor) ? canvasFlip(doc.width, doc.height, axis) : null;
  if (!flip) {
    console.warn('Quillavent: no canvas flip in', JSON.stringify(descriptor ?? null));
    return false;
  }
  const direction = axis === 'Hrzn' ? 'warp.orientation.horizontally' : 'warp.orientation.vertically';
  return transformCanvas(doc, flip, ['edit.flipVar', direction]);
}
