// The routing targets that change a document's pixels: the history tracker
// on EVENT_HISTORY and the transform tools on their own channels.
import { EventChannel, ToolId } from '../../document/model/routing-ids.js';
import { TransformToolBase } from '../../document/transform/transform-tool-base.js';
import { TrackerRegistry } from '../../features/trackers/tracker-registry.js';
import { registerRoutingTarget } from './app-extensions.js';

registerRoutingTarget(EventChannel.EVENT_HISTORY, (app) => new TrackerRegistry.History(app));

// One Again for every transform tool of a controller.
const sharedTransforms = new WeakMap();
const sharedFor = (app) => {
  if (!sharedTransforms.has(app)) sharedTransforms.set(app, { lastTransform: null });
  return sharedTransforms.get(app);
};

for (const toolId of [ToolId.TOOL_FREE_TRANSFORM, ToolId.TOOL_WARP, ToolId.TOOL_CONTENT_AWARE_SCALE]) {
  registerRoutingTarget(toolId, (app) => new TransformToolBase(toolId, app, sharedFor(app)));
}
