// The Free Transform menu: Edit > Transform, and the right-click menu of the
// transform tools' option bar, which passes its own tool id so the rows drive
// whichever transform tool is active.
import { UiCommand } from '../../core/ui-command.js';
import { ToolId } from '../../document/model/routing-ids.js';
import { TransformChromeMode } from '../../document/transform/transform-tool-base.js';
import { firstSelectedLayer, hasLayerBlock, selectedLayerIndices } from '../menu/menu-bar-predicates.js';
import { docAction, uiAction } from '../menu/menu-rows.js';

// Values of the tool option transformChromeMode.
export const CHROME_SCALE = TransformChromeMode.SCALE;
export const CHROME_ROTATE = TransformChromeMode.ROTATE;
export const CHROME_DISTORT = TransformChromeMode.DISTORT;
export const CHROME_PERSPECTIVE = TransformChromeMode.PERSPECTIVE;
export const CHROME_WARP = TransformChromeMode.WARP;

const rotateLabel = (template) => [template, 'edit.rotate'];
const FLIP_H = ['edit.flipVar', 'warp.orientation.horizontally'];
const FLIP_V = ['edit.flipVar', 'warp.orientation.vertically'];

// Warping needs one layer that is neither text nor a group.
export function resolveWarpMenuRowState(doc) {
  if (!doc || selectedLayerIndices(doc).length !== 1) return { enabled: false };
  const layer = firstSelectedLayer(doc);
  return { enabled: !!layer && !hasLayerBlock(layer, 'TySh') && !layer.isGroup() };
}

export function getFreeTransformMenuItems() {
  return [
    { name: 'clipboard.again', shortcut: 'Shift+Alt+Ctrl + T', separatorAfter: true },
    { name: 'properties.scale' },
    { name: 'edit.rotate' },
    { name: 'filters.gallery.groups.distort' },
    { name: 'edit.perspective' },
    { name: 'dialogs.warp', separatorAfter: true, resolveRowState: resolveWarpMenuRowState },
    { name: rotateLabel('VAR0 90° ↻') },
    { name: rotateLabel('VAR0 90° ↺') },
    { name: rotateLabel('VAR0 180°') },
    { name: FLIP_H },
    { name: FLIP_V },
  ];
}

export function getFreeTransformActions(toolId = ToolId.TOOL_FREE_TRANSFORM) {
  const mode = (transformChromeMode) => uiAction(UiCommand.setActiveToolPanelMode, { toolOptions: { transformChromeMode } }, toolId);
  const rotate = (gestureValue) => docAction(toolId, { actionKind: 'rot', historyLabelKey: 'edit.rotate', gestureValue });
  const flip = (historyLabelKey, x, y) => docAction(toolId, { actionKind: 'scl', historyLabelKey, gestureValue: { x, y } });
  return [
    docAction(toolId, { actionKind: 'again' }),
    mode(CHROME_SCALE),
    mode(CHROME_ROTATE),
    mode(CHROME_DISTORT),
    mode(CHROME_PERSPECTIVE),
    mode(CHROME_WARP),
    rotate(-Math.PI / 2),
    rotate((-3 * Math.PI) / 2),
    rotate(Math.PI),
    flip([...FLIP_H], -1, 1),
    flip([...FLIP_V], 1, -1),
  ];
}
