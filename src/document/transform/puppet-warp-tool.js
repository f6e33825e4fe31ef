// Whether Puppet Warp can start: one selected layer that is a smart object
// (warped as a smart filter) or one tools may paint on.
export const PuppetWarpTool = Object.freeze({
  canActivatePuppetWarp(doc) {
    const indices = Array.isArray(doc?.selectedLayerIndices) ? doc.selectedLayerIndices : [];
    if (indices.length !== 1) return false;
    const layer = doc.layers?.[indices[0]];
    if (layer?.add?.placedData != null) return true;
    return typeof doc.ensureLayerEditableForTools === 'function' && !!doc.ensureLayerEditableForTools(false);
  },
});
