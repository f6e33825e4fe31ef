// The tool ids and tracker channels the menu rows route to; values equal names.
const table = (names) => Object.freeze(Object.fromEntries(names.map((n) => [n, n])));

export const ToolId = table([
  'TOOL_TYPE', 'TOOL_FREE_TRANSFORM', 'TOOL_CONTENT_AWARE_SCALE', 'TOOL_CROP', 'TOOL_RECT_SHAPE', 'TOOL_WARP',
  'TOOL_RECT_SELECT', 'TOOL_ZOOM', 'TOOL_MOVE',
]);

export const EventChannel = table(['EVENT_HISTORY', 'EVENT_DOCUMENT', 'EVENT_ADJUSTMENT', 'EVENT_SMART_FILTER', 'EVENT_PLUGIN']);

// Action kinds of the layer operations sent on EVENT_DOCUMENT.
export const Layer = table([
  'duplicateLayer', 'deleteLayer', 'toggleClippingMask', 'rasterizeLayerStyle', 'groupOrUngroup', 'mergeDown', 'mergeCopy',
  'newLayer', 'newFolder', 'newLayerViaCopy', 'newLayerViaCut', 'addRasterMask', 'deleteRasterMask', 'applyClipboardLayer',
  'toggleRasterMask', 'addVectorMask', 'deleteVectorMask', 'toggleVectorMask', 'dispatch$', 'setSmartObjectStackMode',
  'moveSelection', 'timelineFrames', 'autoBlendLayers',
]);
