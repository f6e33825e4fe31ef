// Image > Image Rotation: turning or flipping the whole canvas, every layer and
// the document's size, through the transform tools' resampling, as one
// history entry.
import { get as t } from '../../core/i18n/locale.js';
import { Matrix2D } from '../../core/matrix-2d.js';
import { Rect } from '../../core/rect.js';
import { showToast } from '../../core/toast.js';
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

// Applies {matrix, width, height} to the canvas as one history entry labelled
// labelKey. Answers whether it did; otherwise the document is as it was and the
// user was told why.
export function transformCanvas(doc, { matrix, width, height }, labelKey) {
  if (!onlyLayerPixels(doc)) {
    showToast(t('canvasNotices.onlyLayerPixels'));
    return false;
  }
  const results = [];
  for (const layer of doc.layers) {
    if (!layer.hasPixels()) continue;
    const result = transformLayerPixels(layer, matrix);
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
