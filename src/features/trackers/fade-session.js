// Edit > Fade: the last filter, adjustment or stroke on the selected layer,
// blended back toward the pixels of before it at an opacity. It runs as a
// parameter session, so the preview, the one history entry and the cancel
// that restores the layer byte for byte are those of every adjustment.
import { get as t } from '../../core/i18n/locale.js';
import { showToast } from '../../core/toast.js';
import { compositeNormalDithered } from '../../engine/compositing/compositing-ops.js';
import { pasteRegion } from '../../document/model/history.js';
import { adjustableLayer, ParameterSession } from './parameter-session.js';

export const FADE_ID = 'fade';

// The pixels of the layer as they were before the last step, or null when
// that step is not one of changed regions on this layer as it is now.
export function pixelsBeforeLastStep(doc, layer) {
  const snapshot = doc.history?.lastEntry?.data?.snapshots?.find((s) => s?.layer === layer);
  if (!snapshot || !Array.isArray(snapshot.runs) || !snapshot.canSwap?.() || !snapshot.layerRect.equals(layer.rect)) return null;
  const before = layer.buffer.slice();
  // The runs' pixels lie one after another in the snapshot's one buffer.
  let offset = 0;
  for (const { rect } of snapshot.runs) {
    const end = offset + rect.area() * 4;
    pasteRegion(before, layer.rect, rect, snapshot.pixels.subarray(offset, end));
    offset = end;
  }
  return { before, changed: snapshot.rect };
}

// The session for the current document, or null once the user is told why not.
export function createFadeSession(doc) {
  const layer = adjustableLayer(doc);
  if (!layer) return null;
  const last = pixelsBeforeLastStep(doc, layer);
  if (!last) {
    showToast(t('fade.cannot'));
    return null;
  }
  // The result at opacity o: the step's result laid over the pixels of
  // before at o, where the step changed anything.
  const kernel = {
    apply(after, rect, descriptor) {
      const out = last.before.slice();
      compositeNormalDithered(after, rect, out, rect, last.changed, descriptor.opacity / 100);
      return out;
    },
  };
  return new ParameterSession({ doc, layer, id: FADE_ID, labelKey: 'edit.fade', descriptor: { opacity: 100 }, kernel });
}
