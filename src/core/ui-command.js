// The shell commands a uiDispatch event carries in data.dispatchKind.
const names = [
  'dispatchAppDialogRouter',
  'pickLocalFiles',
  'openRecentFile',
  'saveOrCommitDocument',
  'exitApplication',
  'cutPathsOrClearSelection',
  'clipboardCopyLayers',
  'clipboardPasteLayers',
  'setActiveToolPanelMode',
  'extractDocSelectionAsPreset',
  'openResourcePresetPopup',
  'registerFontFaceFromUrlParam',
  'openTranslateLink',
  'openCommandPaletteSearch',
  'showFloatingOverlay',
  'closeFloatingOverlay',
  'removeScrollableOverlayPopups',
  'confirmPersistStartupResource',
  'exportPopupResourceBundle',
  'postEmbedMessage',
  'runScriptText',
];

export const UiCommand = Object.freeze(Object.fromEntries(names.map((n) => [n, n])));
