// The action kinds of the layer operations, carried by a documentAction on
// EVENT_DOCUMENT and performed by the document tracker. They are statics of
// Layer (Layer.mergeDown is "mergeDown"), so a sender names them as the
// operation table does.
import { Layer } from './layer.js';

const OPERATIONS = [
  'duplicateLayer', 'deleteLayer', 'toggleClippingMask', 'rasterizeLayerStyle', 'groupOrUngroup', 'mergeDown', 'mergeCopy',
  'newLayer', 'newFolder', 'newLayerViaCopy', 'newLayerViaCut', 'addRasterMask', 'deleteRasterMask', 'applyClipboardLayer',
  'toggleRasterMask', 'addVectorMask', 'deleteVectorMask', 'toggleVectorMask', 'dispatch$', 'setSmartObjectStackMode',
  'moveSelection', 'timelineFrames', 'autoBlendLayers',
];

for (const name of OPERATIONS) Object.defineProperty(Layer, name, { value: name, enumerable: true });
