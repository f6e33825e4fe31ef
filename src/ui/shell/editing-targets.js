// The routing targets that apply adjustments, filters and layer operations,
// with their editors shown in dialogs, and the performers of the Image
// Rotation rows' recordable actions.
import { EventChannel } from '../../document/model/routing-ids.js';
import { flipCanvasAction, rotateCanvasAction } from '../../document/transform/canvas-transform.js';
import { TrackerRegistry } from '../../features/trackers/tracker-registry.js';
import { showParameterEditor } from '../dialogs/parameter-editor-dialog.js';
import '../dialogs/export-color-lut-dialog.js';
import '../filter-panels/color-lookup-parameter-panel.js';
import { registerRecordableAction, registerRoutingTarget } from './app-extensions.js';

const editors = (app) => ({ openEditor: (session) => showParameterEditor(app, session) });

registerRoutingTarget(EventChannel.EVENT_ADJUSTMENT, (app) => new TrackerRegistry.AdjustmentPreview(app, editors(app)));
registerRoutingTarget(EventChannel.EVENT_SMART_FILTER, (app) => new TrackerRegistry.SmartFilterApply(app, editors(app)));
registerRoutingTarget(EventChannel.EVENT_DOCUMENT, (app) => new TrackerRegistry.Document(app));

// On the current document; false without one.
const onCurrentDoc = (perform) => (app, actionDescriptor) => {
  const doc = app.getCurrentDoc();
  if (!doc) return false;
  return perform(doc, actionDescriptor);
};

registerRecordableAction('rotateEventEnum', onCurrentDoc(rotateCanvasAction));
registerRecordableAction('flip', onCurrentDoc(flipCanvasAction));
