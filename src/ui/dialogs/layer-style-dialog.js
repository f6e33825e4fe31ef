// The menu rows the Layer Style dialog contributes: the layer-effect rows that
// open the dialog on an effect, and the adjustment-layer rows that make a new
// adjustment layer with the adjustment's default parameters.
import { LayerEffectDefs } from '../../document/formats/psd/layer-effect-defs.js';
import { EventChannel, ToolId } from '../../document/model/routing-ids.js';
import { buildShapeAction } from '../../document/tools/shape-actions.js';
import { AdjustmentEngine, adjustmentDescriptorClass } from '../../features/adjustments/adjustment-engine.js';
import { defaultFilterDescriptor } from '../../features/filters/filter-catalogue.js';
import { ActionDescUtil } from '../../features/scripting/action-desc.js';
import { FilterParameterPanel } from '../filter-panels/filter-parameter-panel.js';
import { dialogAction, docAction, histAction } from '../menu/menu-rows.js';
import { enabledWhen, firstSelectedHasBlock, menuWhenDocOpen, menuWhenHasLayerSelection } from '../menu/menu-bar-predicates.js';

const SEPARATED_ADJUSTMENTS = new Set(AdjustmentEngine.noGpuTypes);

// The layer's effects live in its lmfx block.
const hasEffects = (doc) => enabledWhen(firstSelectedHasBlock(doc, 'lmfx'));

const targetLayer = () => ActionDescUtil.buildTargetRef('Lyr', true);

// The three fill-layer rows: solid colour, gradient, pattern.
export function buildFillLayerMenuItems() {
  return [
    { name: 'layer.newFillLayer.colourFill', resolveRowState: menuWhenDocOpen },
    { name: 'layer.newFillLayer.gradientFill', resolveRowState: menuWhenDocOpen },
    { name: 'layer.newFillLayer.patternFill', resolveRowState: menuWhenDocOpen },
  ];
}

export function buildFillLayerMenuActions() {
  return [
    docAction(ToolId.TOOL_RECT_SHAPE, { actionKind: 'newfill', openSolidFillColorPicker: true }),
    histAction(buildShapeAction(1)),
    histAction(buildShapeAction(2)),
  ];
}

export const LayerStyleDialog = Object.freeze({
  buildLayerEffectMenuItems(includeScaleEffects) {
    const effects = LayerEffectDefs.names.map((name) => ({ name, resolveRowState: menuWhenHasLayerSelection }));
    const items = [{ name: 'layerEffects.blendingOptions', separatorAfter: true, resolveRowState: menuWhenHasLayerSelection }, ...effects];
    if (!includeScaleEffects) return items;
    items[items.length - 1] = { ...items[items.length - 1], separatorAfter: true };
    items.push(
      { name: 'Scale Effects', resolveRowState: hasEffects },
      { name: ['VAR0 VAR1', 'layer.enableLayerEffects', 'layer.disableLayerEffects'], resolveRowState: hasEffects },
    );
    return items;
  },

  buildLayerEffectMenuActions(includeScaleEffects) {
    const actions = [
      dialogAction('layerstyle'),
      ...LayerEffectDefs.names.map((_, n) => dialogAction('layerstyle', { index: [n, 0] })),
    ];
    if (!includeScaleEffects) return actions;
    actions.push(
      dialogAction('scaleeffects', {
        initialValue: 100,
        deferredDispatch: { appEventType: 'documentAction', documentModelType: EventChannel.EVENT_PLUGIN, payload: { actionKind: 'scaleeffects' } },
      }),
      histAction({
        uf: 'make',
        actionDescriptor: {
          classID: 'Mk',
          null: { t: 'obj ', v: [{ t: 'Clss', v: { classID: 'Lyr' } }] },
          Usng: { t: 'obj ', v: [{ t: 'prop', v: { classID: 'Prpr', keyID: 'Lefx' } }, ...targetLayer().v] },
        },
      }),
    );
    return actions;
  },

  buildAdjustmentLayerMenuItems(includeFillLayers) {
    const rows = Object.entries(AdjustmentEngine.names).map(([key, name]) => {
      const item = { name, resolveRowState: menuWhenDocOpen };
      if (FilterParameterPanel.has(key)) item.opensDialog = true;
      if (SEPARATED_ADJUSTMENTS.has(key)) item.separatorAfter = true;
      return item;
    });
    return includeFillLayers ? [...buildFillLayerMenuItems(), ...rows] : rows;
  },

  buildAdjustmentLayerMenuActions(includeFillLayers) {
    const rows = Object.keys(AdjustmentEngine.names).map((key) => {
      const Type = { ...(defaultFilterDescriptor(key) ?? {}), classID: adjustmentDescriptorClass(key) };
      return histAction({
        uf: 'make',
        actionDescriptor: {
          classID: 'Mk',
          null: { t: 'obj ', v: [{ t: 'Clss', v: { classID: 'AdjL' } }] },
          Usng: { t: 'Objc', v: { classID: 'AdjL', Type: { t: 'Objc', v: Type } } },
        },
      });
    });
    return includeFillLayers ? [...buildFillLayerMenuActions(), ...rows] : rows;
  },
});
