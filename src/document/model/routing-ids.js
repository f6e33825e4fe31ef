// Routing ids: a documentAction goes to the tool or tracker whose id equals its
// routing channel. Values equal their names.
const table = (names) => Object.freeze(Object.fromEntries(names.map((n) => [n, n])));

export const ToolId = table([
  'TOOL_MOVE',
  'TOOL_RECT_SELECT',
  'TOOL_CROP',
  'TOOL_BRUSH',
  'TOOL_TYPE',
  'TOOL_RECT_SHAPE',
  'TOOL_ZOOM',
  'TOOL_FREE_TRANSFORM',
  'TOOL_WARP',
  'TOOL_CONTENT_AWARE_SCALE',
]);

// The trackers' channels, beside the tools in the registry.
export const EventChannel = table(['EVENT_DOCUMENT', 'EVENT_HISTORY', 'EVENT_ADJUSTMENT', 'EVENT_SMART_FILTER', 'EVENT_PLUGIN']);
