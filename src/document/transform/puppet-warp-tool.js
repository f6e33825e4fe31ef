// Whether Puppet Warp can start: one selected layer that is a smart object
// (warped as a smart filter) or one tools may paint on.
export const PuppetWarpTool = Object.freeze({
  canActivatePuppetWarp(doc) {
    if (!doc || doc.selectedLayerIndices.length !== 1) return false;
    if (doc.layers[doc.selectedLayerIndices[0]]?.isSmartObject()) return true;
    return doc.ensureLayerEditableForTools(false);
  },
});
