// The transform tools (free transform and its kin on their routing channels):
// the Free Transform rows' one-step transforms of the selected layer, each one
// history entry, and the chrome mode the option bar and the menus read.
import { get as t } from '../../core/i18n/locale.js';
import { Matrix2D } from '../../core/matrix-2d.js';
import { showToast } from '../../core/toast.js';
import { buildTargetRef } from '../formats/psd/descriptor-refs.js';
import { takeLayerSnapshot } from '../model/history.js';
import { PixelContent } from '../model/layer.js';
import { transformPixels } from '../render/transform-pixels.js';

const targetDocument = () => buildTargetRef('Dcmn', true);

// Values of the tool option transformChromeMode.
export const TransformChromeMode = Object.freeze({ SCALE: 3, ROTATE: 4, DISTORT: 2, PERSPECTIVE: 1, WARP: -1 });
const CHROME_MODES = new Set(Object.values(TransformChromeMode));

// The transform box's nine handles: a 3 × 3 grid over the layer's bounds,
// numbered row by row from the top left, so 0 is the top-left corner, 4 the
// centre and 8 the bottom-right corner.
export const CENTRE_HANDLE = 4;

export function transformHandlePoint(rect, index) {
  return { x: rect.x + ((index % 3) * rect.width) / 2, y: rect.y + (Math.floor(index / 3) * rect.height) / 2 };
}

const isFiniteNumber = (v) => typeof v === 'number' && Number.isFinite(v);

// Rounding noise off a quarter turn or a flip (cos π/2 is not exactly 0), and
// such a transform moved by whole pixels, so it moves pixels without resampling.
export function settle(m) {
  for (const k of ['a', 'b', 'c', 'd']) {
    const r = Math.round(m[k]);
    if (Math.abs(m[k] - r) < 1e-9) m[k] = r + 0;
  }
  const unit = [m.a, m.b, m.c, m.d].every((v) => v === 0 || v === 1 || v === -1) && Math.abs(m.a * m.d - m.b * m.c) === 1;
  if (unit) {
    m.tx = Math.round(m.tx);
    m.ty = Math.round(m.ty);
  }
  return m;
}

// About a point: x' = L (x − p) + p, L given as a step on the identity.
function about(point, step) {
  return settle(step(new Matrix2D().translate(-point.x, -point.y)).translate(point.x, point.y));
}

// The one selected layer whose own pixels a transform may replace, or null
// once the user has been told why not.
function editableLayer(doc) {
  if (!doc.ensureLayerEditableForTools(true, true)) return null;
  const layer = doc.layers[doc.selectedLayerIndices[0]];
  if (doc.activeChannelIndices.length > 0 || !layer || layer.pixelContent !== PixelContent.PIXELS || layer.getMask() || layer.smartFilterMask) {
    showToast(t('transformNotices.pixelsOnly'));
    return null;
  }
  return layer;
}

// The layer's pixels resampled through the matrix ({buffer, rect}), or null
// once the user has been told the transform cannot be applied.
export function transformLayerPixels(layer, matrix) {
  let result = null;
  try {
    result = transformPixels([layer.buffer, layer.rect], matrix);
  } catch (err) {
    console.warn('Quillavent: the transform failed:', err?.message ?? err);
  }
  if (!result) showToast(t('transformNotices.refused'));
  return result;
}

export class TransformToolBase {
  // A rotation by angleOrAxis degrees, or a flip about the axis "Hrzn" or "Vrtc".
  static buildRotateOrFlipAction(isRotate, angleOrAxis) {
    if (isRotate) {
      return {
        uf: 'rotateEventEnum',
        actionDescriptor: { classID: 'null', null: targetDocument(), Angl: { t: 'UntF', v: { type: '#Ang', val: angleOrAxis } } },
      };
    }
    return { uf: 'flip', actionDescriptor: { classID: 'null', null: targetDocument(), Axis: { t: 'enum', v: { Ornt: angleOrAxis } } } };
  }

  // host answers getCurrentDoc(); shared {lastTransform} is one record for all
  // the transform tools, so Again repeats whichever applied last. It keeps the
  // gesture (a turn or a scale about a handle of the layer's bounds), not its
  // matrix: Again acts on the bounds of the layer it finds, in whichever
  // document, as the row itself would, where a matrix made for another
  // layer would throw this one off the canvas.
  constructor(toolId, host, shared = { lastTransform: null }) {
    this.toolId = toolId;
    this.host = host;
    this.shared = shared;
    this.transformChromeMode = TransformChromeMode.SCALE;
  }

  activate(toolOptions = {}) {
    const mode = toolOptions?.transformChromeMode;
    if (mode === undefined) return;
    if (CHROME_MODES.has(mode)) this.transformChromeMode = mode;
    else console.warn(`Quillavent: ${this.toolId} has no transform chrome mode ${JSON.stringify(mode)}`);
  }

  // "again", "rot" and "scl"; false for any other action.
  handleInput(event) {
    const data = event?.data ?? {};
    const kind = data.actionKind;
    if (kind !== 'again' && kind !== 'rot' && kind !== 'scl') return false;
    const doc = this.host.getCurrentDoc?.();
    if (!doc) {
      console.warn(`Quillavent: ${kind} needs an open document`);
      return true;
    }
    if (kind === 'again') {
      const last = this.shared.lastTransform;
      if (last) this.applyGesture(doc, last.matrixFor, last.labelKey);
      return true;
    }
    const matrixFor = this.#gestureMatrix(kind, data);
    if (matrixFor) this.applyGesture(doc, matrixFor, data.historyLabelKey ?? 'tools.freeTransform');
    return true;
  }

  // The matrix of a rotation or scale about the named handle of a layer's
  // bounds, as a function of those bounds; null (logged) for a value that is
  // not one.
  #gestureMatrix(kind, data) {
    const refuse = (what) => {
      console.warn(`Quillavent: ${kind} ignored: ${what}`);
      return null;
    };
    const anchorIndex = data.transformAnchorIndex ?? CENTRE_HANDLE;
    if (!Number.isInteger(anchorIndex) || anchorIndex < 0 || anchorIndex > 8) return refuse(`no transform handle ${JSON.stringify(anchorIndex)}`);
    const value = data.gestureValue;
    if (kind === 'rot') {
      if (!isFiniteNumber(value)) return refuse(`the angle ${JSON.stringify(value)} is not a finite number`);
      return (rect) => about(transformHandlePoint(rect, anchorIndex), (m) => m.rotate(value));
    }
    if (!(isFiniteNumber(value?.x) && isFiniteNumber(value?.y))) return refuse(`the scale ${JSON.stringify(value)} is not a finite point`);
    return (rect) => about(transformHandlePoint(rect, anchorIndex), (m) => m.scale(value.x, value.y));
  }

  // Transforms the selected layer's pixels through matrixFor(its bounds) as
  // one history entry, which Again repeats. Answers whether it did; otherwise
  // the document is as it was and the user was told why.
  applyGesture(doc, matrixFor, labelKey) {
    const layer = editableLayer(doc);
    if (!layer) return false;
    const matrix = matrixFor(layer.rect);
    const result = transformLayerPixels(layer, matrix);
    if (!result) return false;
    const snapshot = takeLayerSnapshot(layer);
    layer.buffer = result.buffer;
    layer.rect = result.rect;
    doc.markDirty(snapshot.rect.union(result.rect));
    doc.modified = true;
    doc.stateChanged = true;
    doc.history?.push?.({ labelKey, data: { snapshots: [snapshot] } });
    this.shared.lastTransform = { matrixFor, labelKey };
    return true;
  }
}
