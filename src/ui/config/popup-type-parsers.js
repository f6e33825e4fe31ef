// Binds each preset kind to its library codec and to its store in appData.
// The kind's extension, export name and label stay in PopupTypes.presetResources;
// this module adds `parser` (the codec) and `storeKey` to those entries.
import { ColorLookupParser } from '../../features/adjustments/color-lookup-file.js';
import { BrushFileCodec } from '../../features/brush/brush-file.js';
import { GradientFile } from '../../features/gradient/gradient-file.js';
import { ContourParser } from '../../features/layer-styles/contour-file.js';
import { StyleParser } from '../../features/layer-styles/style-file.js';
import { PatternFile } from '../../features/pattern/pattern-file.js';
import { ActionParser } from '../../features/scripting/action-file.js';
import { ShapeFile } from '../../features/shape/shape-file.js';
import { SwatchFile } from '../../features/swatch/swatch-file.js';
import { ToolPresetParser } from '../../features/tool-preset/tool-preset-file.js';
import { PopupTypes } from './popup-types.js';

const binding = (kind, codec, storeKey) => Object.freeze({ kind, codec, storeKey });

export const PRESET_PARSER_BINDINGS = Object.freeze([
  binding(PopupTypes.BRUSHES, BrushFileCodec, 'brushPresets'),
  binding(PopupTypes.GRADIENTS, GradientFile, 'gradientPresets'),
  binding(PopupTypes.CONTOURS, ContourParser, 'contourPresets'),
  binding(PopupTypes.STYLES, StyleParser, 'stylePresets'),
  binding(PopupTypes.PATTERNS, PatternFile, 'patternPresets'),
  binding(PopupTypes.SHAPES, ShapeFile, 'customShapePresets'),
  binding(PopupTypes.SWATCHES, SwatchFile, 'swatchPresets'),
  binding(PopupTypes.ACTIONS, ActionParser, 'actionSets'),
  binding(PopupTypes.TOOL_PRESETS, ToolPresetParser, 'toolPresets'),
  binding(PopupTypes.COLOR_PROFILES, ColorLookupParser, 'colorProfilePresets'),
]);

// Entries of `resources` that no binding names are left as they are.
export function installPresetResourceParsers(resources = PopupTypes.presetResources) {
  for (const { kind, codec, storeKey } of PRESET_PARSER_BINDINGS) {
    const entry = resources?.[kind];
    if (!entry) continue;
    entry.parser = codec;
    entry.storeKey = storeKey;
  }
  return resources;
}

installPresetResourceParsers();
