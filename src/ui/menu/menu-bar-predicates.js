// Row-state rules of the menu tree. Each answers a MenuRowState from the
// current document (null when none is open) and appData; a rule that needs a
// document answers enabled false without one, never an absent value, so every
// consumer greys the row the same way.
import { canWriteClipboard } from '../../core/clipboard.js';
import { Locale } from '../../core/i18n/locale.js';
import { ToolId } from '../../document/model/routing-ids.js';
import { isPanelInEffectRows } from '../layout/open-panels.js';

// The document's selected layer indices, the active layer first; none without a document.
export function selectedLayerIndices(doc) {
  return doc ? doc.selectedLayerIndices : [];
}

export function hasLayerSelection(doc) {
  return !!doc && selectedLayerIndices(doc).length > 0;
}

export function firstSelectedLayer(doc) {
  if (!hasLayerSelection(doc)) return null;
  return doc.layers[doc.selectedLayerIndices[0]] ?? null;
}

// Whether the layer carries the additional-information block (TySh, lmfx ...).
export function hasLayerBlock(layer, key) {
  return layer?.add?.[key] != null;
}

// True when the first selected layer carries any of the blocks.
export function firstSelectedHasBlock(doc, ...keys) {
  const layer = firstSelectedLayer(doc);
  return !!layer && keys.some((k) => hasLayerBlock(layer, k));
}

export function hasSelectionMask(doc) {
  return !!doc && doc.selectionMask != null;
}

export function hasSelectedPath(doc) {
  return !!doc && doc.getPaths()[1].length > 0;
}

// Asked without feedback: a menu rule must never show a toast.
export function isEditableForTools(doc, requirePixelSurface = false) {
  return !!doc && doc.ensureLayerEditableForTools(false, requirePixelSurface);
}

export const enabledWhen = (cond) => ({ enabled: !!cond });

export const menuWhenDocOpen = (doc) => enabledWhen(doc);
export const menuWhenHasLayerSelection = (doc) => enabledWhen(hasLayerSelection(doc));
export const menuWhenEditableLayer = (doc) => enabledWhen(isEditableForTools(doc));
export const menuWhenHasSelection = (doc) => enabledWhen(hasSelectionMask(doc));
export const menuWhenCanCopy = menuWhenDocOpen;
export const menuWhenCanCut = (doc, appData) => enabledWhen(canCutFromDocument(doc, appData));
export const menuWhenCanPaste = (doc, appData) => enabledWhen(hasPasteableClipboard(appData));

export function menuWhenPanelVisible(panelId) {
  return (doc, appData) => ({ checked: isPanelInEffectRows(panelId, appData) });
}

export function menuWhenLocaleSelected(localeCode) {
  return () => ({ checked: localeCode === Locale.getCurrentLanguageCode() });
}

export function menuWhenThemeSelected(themeIndex) {
  return (doc, appData) => ({ checked: (appData ? appData.theme : 0) === themeIndex });
}

// Something in the document can be cut: text in the type tool, a selection,
// several layers, a path, a mask being edited or a layer's own pixels.
export function canCutFromDocument(doc, appData) {
  const layer = firstSelectedLayer(doc);
  if (!layer) return false;
  if (appData?.activeToolId === ToolId.TOOL_TYPE && hasLayerBlock(layer, 'TySh')) return true;
  if (hasSelectionMask(doc)) return true;
  if (selectedLayerIndices(doc).length > 1) return true;
  if (hasSelectedPath(doc)) return true;
  return layer.pixelContent > 0 || layer.buffer != null;
}

export function hasPasteableClipboard(appData) {
  if (canWriteClipboard()) return true;
  return !!appData && !!(appData.clipboardPixelPayload || appData.pathClipboard || appData.lastClipboardTextImportUrl);
}
