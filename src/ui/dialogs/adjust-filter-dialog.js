// What the Fade command needs of the last filter or adjustment applied: the
// history step keeps a pixel snapshot per layer it changed ({layer,
// pixelContent}) or of the extra channel it changed ({channelIndex}), and Fade
// blends between the snapshot and the result.
import { selectedLayerIndices } from '../menu/menu-bar-predicates.js';

// The newest entry still applied: after an undo, Fade follows the step before.
function lastHistoryEntry(doc) {
  return doc?.history?.lastEntry ?? null;
}

export const AdjustFilterDialog = Object.freeze({
  // The last step can still be faded: one snapshot per selected layer, each of
  // a layer that still exists, is selected and is edited in the same way.
  canOpenFadeOnActiveLayers(doc) {
    const snapshots = lastHistoryEntry(doc)?.data?.snapshots;
    if (!Array.isArray(snapshots) || snapshots.length === 0) return false;
    if (snapshots.some((s) => s?.channelIndex != null && doc.channels?.[s.channelIndex] != null)) return true;
    const selected = selectedLayerIndices(doc).map((i) => doc.layers?.[i]);
    if (snapshots.length !== selected.length) return false;
    return snapshots.every((s) => s?.layer != null && selected.includes(s.layer) && s.pixelContent === (s.layer.pixelContent ?? 0));
  },
});
