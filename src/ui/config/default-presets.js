// The presets every launch starts with before any library arrives: five round
// brushes, the "Default" swatch folder and one custom shape.
import { Rect } from '../../core/rect.js';
import { PathRecordCodec } from '../../document/formats/psd/path-record-codec.js';
import { BrushPresetUtil } from '../../features/brush/brush-presets.js';

// Name, diameter in pixels and hardness in percent, as the brush presets make them.
export const DEFAULT_ROUND_BRUSH_SPECS = Object.freeze(
  BrushPresetUtil.createBuiltInBrushes().map(({ v }) =>
    Object.freeze({ name: v.Nm.v, diameter: v.Brsh.v.diameter.v.val, hardness: v.Brsh.v.Hrdn.v.val }),
  ),
);

// Packed 0xRRGGBB colour and name.
export const DEFAULT_SWATCH_COLOR_SPECS = Object.freeze(
  [
    [0x000000, 'Black'], [0x333333, 'Dark Gray'], [0x666666, 'Gray'], [0x999999, 'Light Gray'],
    [0xcccccc, 'Silver'], [0xffffff, 'White'], [0xff0000, 'Red'], [0xff6600, 'Orange'],
    [0xffcc00, 'Gold'], [0xffff00, 'Yellow'], [0x99cc00, 'Yellow Green'], [0x00cc00, 'Green'],
    [0x00cccc, 'Teal'], [0x00ccff, 'Sky'], [0x0066ff, 'Blue'], [0x6633ff, 'Indigo'],
    [0xcc00ff, 'Purple'], [0xff00cc, 'Magenta'], [0xff0066, 'Rose'], [0x8b4513, 'Brown'],
    [0xf4a460, 'Sandy Brown'], [0xffc0cb, 'Pink'], [0x800000, 'Maroon'], [0x000080, 'Navy'],
  ].map((row) => Object.freeze(row)),
);

export const DEFAULT_SWATCH_FOLDER_NAME = 'Default';

// True when the list was empty and the five round brushes went in. Either way
// the list is cleaned and a brush is made active when none is.
export function ensureDefaultBrushPresets(brushStore) {
  if (!brushStore) return false;
  const inserted = !Array.isArray(brushStore.list) || brushStore.list.length === 0;
  BrushPresetUtil.addBuiltInBrushes(brushStore);
  return inserted;
}

export function getSwatchPresetStore(appData) {
  if (!appData) return [];
  if (!Array.isArray(appData.swatchPresets)) appData.swatchPresets = [];
  return appData.swatchPresets;
}

function defaultSwatchFolder() {
  const children = DEFAULT_SWATCH_COLOR_SPECS.map(([rgb, name]) => [
    name,
    { h: (rgb >> 16) & 0xff, l: (rgb >> 8) & 0xff, O: rgb & 0xff, name },
    null,
  ]);
  return [DEFAULT_SWATCH_FOLDER_NAME, null, children, true];
}

// True when the "Default" folder was missing and went in at the front.
export function ensureDefaultSwatchPresets(swatchStore) {
  if (!Array.isArray(swatchStore)) return false;
  if (swatchStore.some((node) => Array.isArray(node) && node[0] === DEFAULT_SWATCH_FOLDER_NAME)) return false;
  swatchStore.unshift(defaultSwatchFolder());
  return true;
}

// The custom-shape store starts with the built-in shape; true when it went in.
export function ensureDefaultCustomShapes(appData) {
  if (!appData) return false;
  if (!Array.isArray(appData.customShapePresets)) appData.customShapePresets = [];
  if (appData.customShapePresets.length > 0) return false;
  const shape = PathRecordCodec.create();
  // As shapes read from libraries come: bounds as a Rect.
  shape.boundsRect = Rect.from(shape.boundsRect);
  appData.customShapePresets.push(shape);
  return true;
}
