// The Image and Layer menus. The adjustment, layer-effect and adjustment-layer
// submenus are generated from their catalogues when the tree is built.
import { formatShortcut, KeyboardHandler as K } from '../../core/keyboard-handler.js';
import { Layer } from '../../document/model/layer.js';
import '../../document/model/layer-operations.js';
import { EventChannel, ToolId } from '../../document/model/routing-ids.js';
import { CropToolBase } from '../../document/tools/crop-tool-base.js';
import { TransformToolBase } from '../../document/transform/transform-tool-base.js';
import { AdjustmentEngine } from '../../features/adjustments/adjustment-engine.js';
import { ActionDescUtil } from '../../features/scripting/action-desc.js';
import { buildFillLayerMenuActions, buildFillLayerMenuItems, LayerStyleDialog } from '../dialogs/layer-style-dialog.js';
import { FilterParameterPanel } from '../filter-panels/filter-parameter-panel.js';
import {
  enabledWhen,
  firstSelectedHasBlock,
  firstSelectedLayer,
  hasLayerBlock,
  hasLayerSelection,
  hasSelectionMask,
  isEditableForTools,
  menuWhenDocOpen,
  menuWhenHasLayerSelection,
  menuWhenHasSelection,
  selectedLayerIndices,
} from './menu-bar-predicates.js';
import { branch, dialogAction, docAction, histAction, menuTop, row } from './menu-rows.js';

const editableRule = (doc) => enabledWhen(isEditableForTools(doc));
const layerOp = (actionKind, fields = {}) => docAction(EventChannel.EVENT_DOCUMENT, { actionKind, ...fields });
const targetLayer = () => ActionDescUtil.buildTargetRef('Lyr', true);
const levels = (flags) =>
  histAction({ uf: 'levels', actionDescriptor: { classID: 'Lvls', ...Object.fromEntries(flags.map((k) => [k, { t: 'bool', v: true }])) } });

// One row per adjustment, with Shadows/Highlights and Desaturate after
// Selective Colour.
function adjustmentRows() {
  const noGpu = new Set(AdjustmentEngine.noGpuTypes);
  const rows = [];
  for (const [key, name] of Object.entries(AdjustmentEngine.names)) {
    const item = { name, resolveRowState: menuWhenDocOpen };
    if (FilterParameterPanel.has(key)) item.opensDialog = true;
    const shortcut = formatShortcut(AdjustmentEngine.keys[key] ?? null);
    if (shortcut) item.shortcut = shortcut;
    if (noGpu.has(key)) item.separatorAfter = true;
    rows.push(row(item, docAction(EventChannel.EVENT_ADJUSTMENT, { actionKind: 'start', adjustmentKey: key })));
    if (key !== 'selc') continue;
    rows.push(
      row(
        { name: ['VAR0/VAR1', 'styleOptions.toneRange.shadows', 'styleOptions.toneRange.highlights'], opensDialog: true, separatorAfter: true },
        docAction(EventChannel.EVENT_SMART_FILTER, { actionKind: 'start', operationId: 'adaptCorrect' }),
      ),
      row(
        {
          name: 'styleOptions.desaturate',
          shortcut: [K.Ctrl, K.Shift, K.KeyU],
          resolveRowState: (doc) => enabledWhen(hasLayerSelection(doc) && !firstSelectedHasBlock(doc, 'placedData')),
        },
        histAction({ uf: 'desaturate' }),
      ),
    );
  }
  return rows;
}

function imageTransformRows() {
  const rotate = (val) => histAction(TransformToolBase.buildRotateOrFlipAction(true, val));
  const flip = (axis) => histAction(TransformToolBase.buildRotateOrFlipAction(false, axis));
  return [
    row({ name: ['VAR0 90° ↻', 'edit.rotate'] }, rotate(90)),
    row({ name: ['VAR0 90° ↺', 'edit.rotate'] }, rotate(-90)),
    row({ name: ['VAR0 180°', 'edit.rotate'] }, rotate(-180)),
    row({ name: ['edit.flipVar', 'warp.orientation.horizontally'] }, flip('Hrzn')),
    row({ name: ['edit.flipVar', 'warp.orientation.vertically'] }, flip('Vrtc')),
  ];
}

export function buildImageMenu() {
  return menuTop('topMenu.image', [
    branch({ name: 'adjustmentsMenuTitle', resolveRowState: menuWhenDocOpen }, adjustmentRows()),
    row({ name: 'adjustments.autoTone', resolveRowState: editableRule }, levels(['Auto'])),
    row({ name: 'adjustments.autoContrast', resolveRowState: editableRule }, levels(['AuCo'])),
    row({ name: 'adjustments.autoColour', separatorAfter: true, resolveRowState: editableRule }, levels(['autoBlackWhite', 'autoNeutrals'])),
    row({ name: 'dialogs.vectorizeBitmap', separatorAfter: true, resolveRowState: editableRule }, dialogAction('vbitmap')),
    row({ name: 'dialogs.canvasSize', shortcut: [K.Alt, K.Ctrl, K.KeyC], opensDialog: true, resolveRowState: menuWhenDocOpen }, dialogAction('csize')),
    row({ name: 'dialogs.imageSize', shortcut: [K.Alt, K.Ctrl, K.KeyI], opensDialog: true, resolveRowState: menuWhenDocOpen }, dialogAction('isize')),
    branch({ name: 'edit.transform', resolveRowState: menuWhenDocOpen }, imageTransformRows()),
    row({ name: 'dialogs.crop', resolveRowState: menuWhenHasSelection }, docAction(ToolId.TOOL_CROP, { actionKind: 'cropbysel' })),
    row({ name: 'dialogs.trim', shortcut: [K.Ctrl, K.Period], resolveRowState: menuWhenDocOpen }, histAction(CropToolBase.buildTrimAction(0))),
    row(
      { name: 'dialogs.revealAll', separatorAfter: true, resolveRowState: menuWhenDocOpen },
      histAction({ uf: 'revealAll', actionDescriptor: { classID: 'RvlA' } }),
    ),
    row(
      { name: 'edit.applyImage', opensDialog: true, resolveRowState: editableRule },
      docAction(EventChannel.EVENT_ADJUSTMENT, { actionKind: 'start', adjustmentKey: 'aply' }),
    ),
  ]);
}

// Rules on the first selected layer; each needs an open document and a selected layer.
const onLayer = (test) => (doc) => {
  const layer = firstSelectedLayer(doc);
  return enabledWhen(!!layer && test(layer, doc));
};
const hasMask = (layer) => layer.getMask() != null;
const hasVectorMask = (layer) => hasLayerBlock(layer, 'vmsk');

function clippingMaskRowState(doc) {
  const layer = firstSelectedLayer(doc);
  const index = selectedLayerIndices(doc)[0];
  return {
    enabled: !!layer && doc.canMoveLayerUp(index),
    checked: !!layer && layer.isClippingMask,
  };
}

function rasterMaskRows() {
  const add = (maskRevealMode) => layerOp(Layer.addRasterMask, { maskRevealMode });
  const noMask = onLayer((l) => !hasMask(l));
  const noMaskWithSelection = onLayer((l, doc) => !hasMask(l) && hasSelectionMask(doc));
  const withMask = onLayer(hasMask);
  return [
    row({ name: 'layer.addRevealAll', resolveRowState: noMask }, add('RvlA')),
    row({ name: 'layer.layerMask.addHideAll', resolveRowState: noMask }, add('HdAl')),
    row({ name: 'layer.layerMask.revealSelection', resolveRowState: noMaskWithSelection }, add('RvlS')),
    row({ name: 'layer.layerMask.hideSelection', resolveRowState: noMaskWithSelection }, add('HdSl')),
    row({ name: 'layer.layerMask.fromTransparency', separatorAfter: true, resolveRowState: noMask }, add('Trns')),
    row({ name: 'clipboard.delete', resolveRowState: withMask }, layerOp(Layer.deleteRasterMask)),
    row(
      { name: 'clipboard.apply', resolveRowState: onLayer((l, doc) => hasMask(l) && isEditableForTools(doc, true)) },
      layerOp(Layer.applyClipboardLayer),
    ),
    row({ name: ['VAR0/VAR1', 'clipboard.enable', 'clipboard.disable'], resolveRowState: withMask }, layerOp(Layer.toggleRasterMask)),
  ];
}

function vectorMaskRows() {
  const none = onLayer((l) => !hasVectorMask(l));
  const some = onLayer(hasVectorMask);
  return [
    row({ name: 'layer.addRevealAll', resolveRowState: none }, layerOp(Layer.addVectorMask, { revealVectorMaskPixels: false })),
    row({ name: 'layer.layerMask.addHideAll', resolveRowState: none }, layerOp(Layer.addVectorMask, { revealVectorMaskPixels: true })),
    row({ name: 'Current Path', separatorAfter: true, resolveRowState: none }, layerOp(Layer.addVectorMask, { applyActivePath: true })),
    row({ name: 'clipboard.delete', resolveRowState: some }, layerOp(Layer.deleteVectorMask)),
    row({ name: ['VAR0/VAR1', 'clipboard.enable', 'clipboard.disable'], resolveRowState: some }, layerOp(Layer.toggleVectorMask)),
  ];
}

// Stack modes of a smart object: code and label.
const STACK_MODES = [
  ['none', 'warp.styles.none'],
  ['maxx', 'filters.menu.other.maximum'],
  ['avrg', 'filters.menu.blur.average'],
  ['medn', 'filters.menu.noise.median'],
  ['minn', 'filters.menu.other.minimum'],
  ['rang', 'properties.range'],
  ['stdv', 'Standard Deviation'],
  ['summ', 'Summation'],
  ['vari', 'Variance'],
];

function buildStatsStackModeMenus() {
  return STACK_MODES.map(([code, name]) => row({ name }, layerOp(Layer.setSmartObjectStackMode, { stackModeClassId: code })));
}

const menuWhenPlacedLayerSelected = onLayer((l) => hasLayerBlock(l, 'placedData'));

function smartObjectRows() {
  return [
    row({ name: 'layer.convertToSmartObject', resolveRowState: menuWhenDocOpen }, histAction({ uf: 'newPlacedLayer' })),
    branch({ name: 'layer.smartObject.stackMode', resolveRowState: menuWhenPlacedLayerSelected }, buildStatsStackModeMenus()),
    row(
      { name: 'file.open', separatorAfter: true, resolveRowState: menuWhenPlacedLayerSelected },
      histAction({ uf: 'placedLayerEditContents', actionDescriptor: { classID: 'placedLayerEditContents' } }),
    ),
    row({ name: 'Turn into JPG', resolveRowState: menuWhenDocOpen }, layerOp(Layer.dispatch$)),
  ];
}

function arrangeRows() {
  const move = (operation) => layerOp(Layer.moveSelection, { operation });
  const state = menuWhenHasLayerSelection;
  return [
    row({ name: 'layer.arrange.bringToFront', shortcut: [K.Shift, K.Ctrl, K.BracketRight], resolveRowState: state }, move(0)),
    row({ name: 'layer.arrange.bringForward', shortcut: [K.Ctrl, K.BracketRight], resolveRowState: state }, move(1)),
    row({ name: 'layer.arrange.sendBackward', shortcut: [K.Ctrl, K.BracketLeft], resolveRowState: state }, move(2)),
    row({ name: 'layer.arrange.sendToBack', shortcut: [K.Shift, K.Ctrl, K.BracketLeft], resolveRowState: state }, move(3)),
  ];
}

const zipRows = (items, actions) => items.map((item, i) => row(item, actions[i]));

export function buildLayerMenu() {
  const one = (doc) => selectedLayerIndices(doc).length === 1;
  return menuTop('topMenu.layer', [
    branch({ name: 'clipboard.new', resolveRowState: menuWhenDocOpen }, [
      row({ name: 'topMenu.layer', resolveRowState: menuWhenDocOpen }, layerOp(Layer.newLayer)),
      row({ name: 'topMenu.folder', resolveRowState: menuWhenDocOpen }, layerOp(Layer.newFolder)),
      row({ name: 'layer.layerViaCopy', shortcut: [K.Ctrl, K.KeyJ], resolveRowState: menuWhenDocOpen }, layerOp(Layer.newLayerViaCopy)),
      row({ name: 'layer.layerViaCut', shortcut: [K.Shift, K.Ctrl, K.KeyJ], resolveRowState: menuWhenHasSelection }, layerOp(Layer.newLayerViaCut)),
    ]),
    row({ name: 'layer.duplicateLayer', shortcut: [K.Ctrl, K.KeyJ], resolveRowState: menuWhenHasLayerSelection }, layerOp(Layer.duplicateLayer)),
    row({ name: 'dialogs.duplicateInto', resolveRowState: menuWhenHasLayerSelection }, dialogAction('duplinto')),
    row({ name: 'clipboard.delete', separatorAfter: true, resolveRowState: menuWhenHasLayerSelection }, layerOp(Layer.deleteLayer)),
    branch(
      { name: 'dialogs.layerStyle', separatorAfter: true, resolveRowState: menuWhenHasLayerSelection },
      zipRows(LayerStyleDialog.buildLayerEffectMenuItems(true), LayerStyleDialog.buildLayerEffectMenuActions(true)),
    ),
    branch({ name: 'layer.newFillLayer.title', resolveRowState: menuWhenDocOpen }, zipRows(buildFillLayerMenuItems(), buildFillLayerMenuActions())),
    branch(
      { name: 'layer.newAdjustmentLayer', separatorAfter: true, resolveRowState: menuWhenDocOpen },
      zipRows(LayerStyleDialog.buildAdjustmentLayerMenuItems(false), LayerStyleDialog.buildAdjustmentLayerMenuActions(false)),
    ),
    branch({ name: 'layer.rasterMask' }, rasterMaskRows()),
    branch({ name: 'layer.vectorMask' }, vectorMaskRows()),
    row(
      { name: 'layer.clippingMask', shortcut: [K.Alt, K.Ctrl, K.KeyG], separatorAfter: true, resolveRowState: clippingMaskRowState },
      layerOp(Layer.toggleClippingMask),
    ),
    branch({ name: 'Smart Object', separatorAfter: true, resolveRowState: menuWhenDocOpen }, smartObjectRows()),
    row(
      { name: 'layer.rasterise', resolveRowState: (doc) => enabledWhen(firstSelectedHasBlock(doc, 'TySh', 'placedData', 'SoCo', 'GdFl', 'PtFl')) },
      histAction({ uf: 'rasterizeLayer', actionDescriptor: { classID: 'rasterizeLayer', null: targetLayer() } }),
    ),
    row(
      { name: 'layer.rasteriseLayerStyle', separatorAfter: true, resolveRowState: onLayer((l) => hasLayerBlock(l, 'lmfx') && !l.isGroup()) },
      layerOp(Layer.rasterizeLayerStyle),
    ),
    row(
      { name: 'layer.groupLayers', shortcut: [K.Ctrl, K.KeyG], separatorAfter: true, resolveRowState: menuWhenHasLayerSelection },
      layerOp(Layer.groupOrUngroup),
    ),
    branch({ name: 'layer.arrange.title', separatorAfter: true, resolveRowState: menuWhenHasLayerSelection }, arrangeRows()),
    branch({ name: 'layer.animation', resolveRowState: menuWhenDocOpen }, [
      row({ name: ['Make Frames'], resolveRowState: menuWhenDocOpen }, layerOp(Layer.timelineFrames, { operation: 'makeframes' })),
      row({ name: 'pathOps.merge', resolveRowState: menuWhenDocOpen }, layerOp(Layer.timelineFrames, { operation: 'merge' })),
    ]),
    row(
      {
        name: 'layer.mergeDown',
        shortcut: [K.Ctrl, K.KeyE],
        resolveRowState: onLayer((l, doc) => one(doc) && selectedLayerIndices(doc)[0] !== 0 && !l.isGroup()),
      },
      layerOp(Layer.mergeDown),
    ),
    row(
      { name: 'layer.mergeLayers', resolveRowState: onLayer((l, doc) => !one(doc) || l.isGroup()) },
      layerOp(Layer.mergeCopy),
    ),
    row({ name: 'layer.flattenImage', resolveRowState: menuWhenDocOpen }, histAction({ uf: 'flattenImage' })),
  ]);
}
