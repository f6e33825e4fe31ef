// What each preset picker shows: the kind's store as entries {item, name},
// how an entry's thumbnail is drawn, and the front-end libraries it offers.
import { BrushPresetUtil } from '../../features/brush/brush-presets.js';
import { PopupTypes } from '../config/popup-types.js';
import { drawBrushTip, drawGradientStrip, drawPatternTile, drawShapeSilhouette } from './preset-thumbnails.js';

// "$$$/Gradient/Name=Blue, Red" shows as "Blue, Red".
export function presetLabel(name, fallback = '') {
  const text = typeof name === 'string' ? name : '';
  return text === '' ? fallback : text.slice(text.lastIndexOf('=') + 1);
}

const listOf = (value) => (Array.isArray(value) ? value : []);
const textOf = (node) => (node?.t === 'TEXT' && typeof node.v === 'string' ? node.v : '');

// A colour lookup shows as the name it was read under.
export const lookupName = (descriptor) => presetLabel(textOf(descriptor?.Nm), '?');

export const PickerLayout = Object.freeze({ GRID: 'grid', LIST: 'list', TREE: 'tree' });

const grid = (fields) => Object.freeze({ layout: PickerLayout.GRID, firstOpenImports: [], ...fields });

export const PICKER_KINDS = Object.freeze({
  [PopupTypes.BRUSHES]: grid({
    popupType: PopupTypes.BRUSHES,
    cell: [64, 64],
    // Tips are drawn black: they show on a light ground.
    lightCells: true,
    libraries: ['resources/startup/brushes.abr', 'resources/basic/extra_brushes.abr'],
    // Only entries that unwrap to a brush count, as the brush engine counts them.
    entries: (appData) =>
      listOf(appData.brushPresets?.list)
        .map((entry) => BrushPresetUtil.getBrushPresetFromListEntry(entry))
        .filter(Boolean)
        .map((preset) => ({ item: preset, name: BrushPresetUtil.getPresetLabel(preset) })),
    thumbnailKey: (w, h) => `${w}x${h}`,
    thumbnail: (preset, appData, w, h) => drawBrushTip(preset, appData.brushPresets, w, h),
  }),
  [PopupTypes.GRADIENTS]: grid({
    popupType: PopupTypes.GRADIENTS,
    cell: [96, 24],
    libraries: ['resources/startup/gradients.grd', 'resources/basic/extra_gradients.grd'],
    entries: (appData) => listOf(appData.gradientPresets).map((g) => ({ item: g, name: presetLabel(textOf(g?.Nm), '?') })),
    // Foreground stops follow the colour the brush paints with.
    thumbnailKey: (w, h, appData) => `${w}x${h}:${appData.foregroundColor}`,
    thumbnail: (gradient, appData, w, h) => drawGradientStrip(gradient, w, h, appData.foregroundColor ?? 0),
  }),
  [PopupTypes.PATTERNS]: grid({
    popupType: PopupTypes.PATTERNS,
    cell: [48, 48],
    libraries: ['resources/startup/patterns.pat', 'resources/basic/default.pat', 'resources/basic/extra_patterns.pat'],
    firstOpenImports: ['resources/basic/default.pat'],
    entries: (appData) => listOf(appData.patternPresets).map((p) => ({ item: p, name: presetLabel(p?.name, '?') })),
    thumbnailKey: (w, h) => `${w}x${h}`,
    thumbnail: (pattern, appData, w, h) => drawPatternTile(pattern, w, h),
  }),
  [PopupTypes.SHAPES]: grid({
    popupType: PopupTypes.SHAPES,
    cell: [48, 48],
    lightCells: true,
    libraries: ['resources/basic/default.csh', 'resources/basic/extra_shapes.csh'],
    firstOpenImports: ['resources/basic/default.csh'],
    entries: (appData) => listOf(appData.customShapePresets).map((s) => ({ item: s, name: presetLabel(s?.categoryName, '?') })),
    thumbnailKey: (w, h) => `${w}x${h}`,
    thumbnail: (shape, appData, w, h) => drawShapeSilhouette(shape, w, h, '#23272f'),
  }),
  [PopupTypes.SWATCHES]: Object.freeze({
    popupType: PopupTypes.SWATCHES,
    layout: PickerLayout.TREE,
    libraries: ['resources/swatches/pantone.aco'],
    firstOpenImports: [],
  }),
  [PopupTypes.COLOR_PROFILES]: Object.freeze({
    popupType: PopupTypes.COLOR_PROFILES,
    layout: PickerLayout.LIST,
    titleKey: 'pickers.noLookup',
    // The lookup tables are listed in the picker itself, each imported when chosen.
    libraries: [],
    firstOpenImports: [],
    entries: (appData) => listOf(appData.colorProfilePresets).map((d) => ({ item: d, name: lookupName(d) })),
  }),
});
