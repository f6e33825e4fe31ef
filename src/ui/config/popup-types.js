// Kinds of application-state change broadcast to every option bar, panel and
// dialog, among them the preset-library kinds. Several toggle kinds are named
// for something other than what they flip; the shell's toggle table says what.
const names = [
  'BRUSHES', 'GRADIENTS', 'CONTOURS', 'STYLES', 'PATTERNS', 'SHAPES', 'SWATCHES', 'ACTIONS', 'TOOL_PRESETS',
  'COLOR_PROFILES', 'STARTUP_RESOURCES', 'ALL', 'FONTS', 'CHANGE_THEME', 'CHANGE_LANGUAGE', 'TOGGLE_EXTRAS',
  'TOGGLE_RULERS', 'SAVE_AS', 'OPEN_FILE', 'CANVAS_SIZE', 'KEYBOARD_SHORTCUTS', 'PLUGINS', 'IMAGE_SIZE',
  'ROTATE_CANVAS', 'NEW_DOCUMENT', 'OPEN_PANELS',
];

// Per preset kind: file extension, export bundle name, label key, thumbnail
// size and whether the picker shows a folder tree. The codec is attached to
// each entry when the preset codecs load.
const presetResources = {
  BRUSHES: { extension: 'abr', bundleName: 'brushes', labelKey: 'panels.brush', thumbSize: 64, tree: false },
  GRADIENTS: { extension: 'grd', bundleName: 'gradients', labelKey: 'properties.gradient', thumbSize: 48, tree: false },
  CONTOURS: { extension: 'shc', bundleName: 'contours', labelKey: 'properties.contour', thumbSize: 48, tree: false },
  STYLES: { extension: 'asl', bundleName: 'styles', labelKey: 'properties.style', thumbSize: 48, tree: false },
  PATTERNS: { extension: 'pat', bundleName: 'patterns', labelKey: 'properties.pattern', thumbSize: 48, tree: false },
  SHAPES: { extension: 'csh', bundleName: 'shapes', labelKey: 'properties.shapes', thumbSize: 48, tree: false },
  SWATCHES: { extension: 'aco', bundleName: 'swatches', labelKey: 'panels.swatches', thumbSize: 22, tree: true },
  ACTIONS: { extension: 'atn', bundleName: 'actions', labelKey: 'panels.actions', thumbSize: 0, tree: false },
  TOOL_PRESETS: { extension: 'tpl', bundleName: 'tpresets', labelKey: 'panels.toolPresets', thumbSize: 48, tree: false },
  COLOR_PROFILES: { extension: 'icc', bundleName: 'profiles', labelKey: 'ICCs', thumbSize: 48, tree: false },
};

export const PopupTypes = Object.freeze({
  ...Object.fromEntries(names.map((n) => [n, n])),
  presetResources,
});
