// The application state record the controller owns and hands to tools,
// panels, dialogs and menu rules.
import { PanelId } from '../widgets/base-tool.js';

// The panels a first run opens, as numbers the way the settings keep them.
export const DEFAULT_OPEN_PANELS = Object.freeze(
  [PanelId.COLOR, PanelId.SWATCHES, PanelId.PROPERTIES, PanelId.LAYERS, PanelId.CHANNELS, PanelId.PATHS, PanelId.HISTORY].map(Number),
);

export function createAppData() {
  return {
    brushPresets: { list: [], samples: [], patterns: [], activeBrushPreset: null },
    gradientPresets: [],
    contourPresets: [],
    patternPresets: [],
    customShapePresets: [],
    stylePresets: [],
    swatchPresets: [],
    actionSets: [],
    toolPresets: [],
    colorProfilePresets: [],
    startupResourceStore: { hasPromptedPersist: false, persistConfirmed: false, storedFiles: new Map() },
    activeToolId: null,
    // The colour the brush paints with, 0xRRGGBB.
    foregroundColor: 0x000000,
    // The second colour, which Edit > Fill can use, 0xRRGGBB.
    backgroundColor: 0xffffff,
    clipboardPixelPayload: null,
    pathClipboard: null,
    lastClipboardTextImportUrl: null,
    effectRows: [...DEFAULT_OPEN_PANELS],
    theme: 0,
    extras: true,
    rulers: false,
    snapEnabled: true,
    // Snap targets: guides, grid, layers, slices, document bounds.
    showToggles: [true, false, true, true, true],
    prefs: { showSelectionEdges: true, paths: true, guides: true, showGrid: false, showPixelGrid: false, slices: true, useGpu: true },
    menuVisibility: null,
  };
}
