// Exporting a preset store as a library file (exportPopupResourceBundle
// {popupType, index?}): the kind's codec writes the store, the host's Save
// dialog names the file (bundleName.extension by default, or after the one
// entry a kind writes), the host writes it.
import { basenameFromPath, stripFileExtension } from '../../core/file-names.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { nativeWriteFile, pickSavePath } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { LayerStyleRenderer } from '../../features/layer-styles/layer-style-renderer.js';
import '../config/popup-type-parsers.js';
import { PopupTypes } from '../config/popup-types.js';
import { registerUiCommand } from './app-extensions.js';

export const EXPORT_DIRECTORY_KEY = 'lastExportDirectory';
export const EXPORT_NOTICE_MS = 6000;

// The patterns a style library carries: those of the pattern store that the
// styles' effects use, gathered by the layer-style renderer into a scratch
// document, in store order.
export function stylePatterns(styles, patternStore) {
  const effects = (Array.isArray(styles) ? styles : []).map((style) => style?.styleEffects);
  return LayerStyleRenderer.refreshPatternPickerWidgets(effects, { add: {} }, patternStore);
}

const listOf = (value) => (Array.isArray(value) ? value : []);

// What each kind's codec writes; null when there is nothing to write.
const BUNDLES = {
  [PopupTypes.STYLES]: (appData) => ({
    patterns: stylePatterns(appData.stylePresets, appData.patternPresets),
    layerStyles: listOf(appData.stylePresets),
  }),
  [PopupTypes.TOOL_PRESETS]: (appData) => ({ samples: [], patterns: [], list: listOf(appData.toolPresets) }),
  [PopupTypes.ACTIONS]: (appData, index) => listOf(appData.actionSets)[index ?? 0] ?? null,
  // One lookup is one profile: the chosen one, else the first.
  [PopupTypes.COLOR_PROFILES]: (appData, index) => {
    const chosen = listOf(appData.colorProfilePresets)[index ?? 0];
    return chosen ? [chosen] : null;
  },
};

// A kind that writes one entry names the file after it: a lookup after the
// table it was read from ("Amber_2.CUBE" gives "Amber_2.icc").
const ENTRY_NAMES = {
  [PopupTypes.COLOR_PROFILES]: ([lookup]) => lookup?.Nm?.v,
};

function exportFileName(popupType, value) {
  const entry = PopupTypes.presetResources[popupType];
  const name = ENTRY_NAMES[popupType]?.(value);
  const stem = typeof name === 'string' ? stripFileExtension(basenameFromPath(name)) : '';
  return `${stem || entry.bundleName}.${entry.extension}`;
}

export function exportBundleValue(appData, popupType, index) {
  const entry = PopupTypes.presetResources[popupType];
  const bundle = BUNDLES[popupType];
  if (bundle) return bundle(appData, index);
  const store = appData[entry.storeKey];
  return store ?? null;
}

// Resolves true when the file was written; every other ending is one notice.
export async function exportPresetBundle(app, { popupType, index } = {}) {
  const entry = PopupTypes.presetResources[popupType];
  if (!entry?.parser) {
    console.warn('Quillavent: no library kind to export', popupType);
    return false;
  }
  const value = exportBundleValue(app.appData, popupType, Number.isInteger(index) ? index : undefined);
  if (value === null) {
    showToast(t('presetExport.nothing'), EXPORT_NOTICE_MS);
    return false;
  }
  const fileName = exportFileName(popupType, value);
  const fail = (err) => {
    showToast(fill('presetExport.failed', fileName, err?.message ?? err), EXPORT_NOTICE_MS);
    return false;
  };
  let bytes;
  try {
    bytes = entry.parser.serialize(value);
  } catch (err) {
    return fail(err);
  }
  let path;
  try {
    path = await pickSavePath(fileName, { directoryKey: EXPORT_DIRECTORY_KEY });
  } catch (err) {
    return fail(err);
  }
  if (path === null) {
    showToast(t('presetExport.cancelled'), EXPORT_NOTICE_MS);
    return false;
  }
  try {
    await nativeWriteFile(path, bytes);
  } catch (err) {
    showToast(fill('presetExport.failed', basenameFromPath(path), err?.message ?? err), EXPORT_NOTICE_MS);
    return false;
  }
  showToast(fill('presetExport.saved', basenameFromPath(path)), EXPORT_NOTICE_MS);
  return true;
}

registerUiCommand(UiCommand.exportPopupResourceBundle, (app, evt) => exportPresetBundle(app, evt.data ?? {}));
