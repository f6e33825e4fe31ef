// The shell commands this part of the editor performs, each one row of the
// command table, and the application-state changes of openResourcePresetPopup
// that concern the chrome: theme, language and the view toggles.
import { get as t, Locale } from '../../core/i18n/locale.js';
import { confirmDialog, exitApp, hasHostInvoke, openUrlInBrowser } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { PopupTypes } from '../config/popup-types.js';
import { applyTheme, clampThemeIndex } from '../config/theme-config.js';
import { adoptLanguage, embeddingParent, embeddingParentOrigin } from './app-controller-launch.js';
import { popupTypeHandlers, registerPopupTypeHandler, registerUiCommand } from './app-extensions.js';

registerUiCommand(UiCommand.dispatchAppDialogRouter, (app, evt) => {
  const routeId = evt.data?.dialogRouteId;
  const dialog = app.dialogs.get(routeId);
  if (!dialog) return app.logUnhandled('dialog', routeId, evt);
  app.overlayManager.removeAllPopups();
  app.dialogHost.show(dialog, evt.data ?? {});
});

// Shows a sidebar panel, opening it when it is closed (the Window menu's rows).
registerUiCommand(UiCommand.registerFontFaceFromUrlParam, (app, evt) => {
  const panelId = evt.data?.dialogRouteId;
  if (!app.rightSidebar.findEntryByPanelId(panelId)) return app.logUnhandled('panel', panelId, evt);
  app.rightSidebar.showPanel(panelId);
});

registerUiCommand(UiCommand.openCommandPaletteSearch, (app) => app.commandPalette.open());

registerUiCommand(UiCommand.showFloatingOverlay, (app, evt) => app.overlayManager.showFloatingOverlay(evt.data ?? {}));

registerUiCommand(UiCommand.closeFloatingOverlay, (app, evt) => app.overlayManager.closeFloatingOverlay(evt.data ?? {}));

registerUiCommand(UiCommand.removeScrollableOverlayPopups, (app) => app.overlayManager.removeAllPopups());

// Only web addresses leave for the system browser.
registerUiCommand(UiCommand.openTranslateLink, (app, evt) => {
  const link = String(evt.data?.link ?? '');
  if (!/^https?:\/\//i.test(link)) return console.warn('Quillavent: not a web address', link);
  return openUrlInBrowser(link).catch((err) => {
    console.warn('Quillavent: no web browser opened', link, err);
    showToast(t('commandNotice.cannotOpenLink').replace('VAR0', () => link));
  });
});

// Asks about each modified document, then tells the host to end the process.
registerUiCommand(UiCommand.exitApplication, async (app) => {
  for (const doc of app.documents) {
    if (!doc?.modified) continue;
    // The name is the user's text, not a key to look up.
    const name = doc.name || t('file.untitled');
    const question = t('dialogs.discardChanges').replace('VAR0', () => name);
    if (!(await confirmDialog('Quillavent', question))) return;
  }
  if (!hasHostInvoke()) return console.warn('Quillavent: no host to exit');
  await exitApp();
});

// What the editor tells an embedding page and the sidebar panels, such as
// "done" when a launch completes.
registerUiCommand(UiCommand.postEmbedMessage, (app, evt) => {
  const payload = evt.data?.payload ?? 'done';
  embeddingParent()?.postMessage(payload, embeddingParentOrigin());
  app.rightSidebar.broadcastMessage(payload);
});

registerUiCommand(UiCommand.openResourcePresetPopup, (app, evt) => {
  const popupType = evt.data?.popupType;
  const handler = popupTypeHandlers.get(popupType);
  if (!handler) return app.logUnhandled('openResourcePresetPopup', popupType, evt);
  return handler(app, evt.data, evt);
});

registerPopupTypeHandler(PopupTypes.CHANGE_THEME, (app, data) => {
  app.appData.theme = clampThemeIndex(data.theme);
  applyTheme(app.appData.theme);
  app.saveSetting('theme', app.appData.theme);
  app.updateAllPanels(PopupTypes.CHANGE_THEME);
  app.refreshNativeMenuBar();
});

registerPopupTypeHandler(PopupTypes.CHANGE_LANGUAGE, async (app, data) => {
  const index = Math.trunc(Number(data.lang));
  if (!(await Locale.setLanguage(index))) return;
  const code = Locale.getCurrentLanguageCode();
  adoptLanguage(code);
  app.saveSetting('language', code);
  app.buildUI();
  app.updateAllPanels(PopupTypes.CHANGE_LANGUAGE);
  app.refreshNativeMenuBar();
});

// The view toggles; several kinds are named for something else than what
// they flip, so this table is the one place that says which flag each flips.
const VIEW_TOGGLES = [
  [PopupTypes.TOGGLE_EXTRAS, (d) => d, 'extras'],
  [PopupTypes.TOGGLE_RULERS, (d) => d, 'rulers'],
  [PopupTypes.SAVE_AS, (d) => d, 'snapEnabled'],
  [PopupTypes.OPEN_FILE, (d) => d.prefs, 'showSelectionEdges'],
  [PopupTypes.CANVAS_SIZE, (d) => d.prefs, 'paths'],
  [PopupTypes.KEYBOARD_SHORTCUTS, (d) => d.prefs, 'guides'],
  [PopupTypes.PLUGINS, (d) => d.prefs, 'showGrid'],
  [PopupTypes.IMAGE_SIZE, (d) => d.prefs, 'showPixelGrid'],
  [PopupTypes.ROTATE_CANVAS, (d) => d.prefs, 'slices'],
];

function afterToggle(app, kind) {
  app.saveViewSettings();
  app.layout();
  app.updateAllPanels(kind);
}

// The view keeps these ticks, but nothing in this editor draws or snaps by
// them yet: a tick turned on says so, with the row's label.
function noteNothingDrawn(on, evt) {
  const label = evt?.commandLabel;
  if (on && typeof label === 'string' && label !== '') showToast(t('commandNotice.notDrawn').replace('VAR0', () => label));
}

for (const [kind, holder, flag] of VIEW_TOGGLES) {
  registerPopupTypeHandler(kind, (app, data, evt) => {
    const target = holder(app.appData);
    target[flag] = !target[flag];
    afterToggle(app, kind);
    noteNothingDrawn(target[flag], evt);
  });
}

registerPopupTypeHandler(PopupTypes.NEW_DOCUMENT, (app, data, evt) => {
  const i = Math.trunc(Number(data.showToggleIndex));
  const toggles = app.appData.showToggles;
  if (!(i >= 0 && i < toggles.length)) return;
  toggles[i] = !toggles[i];
  afterToggle(app, PopupTypes.NEW_DOCUMENT);
  noteNothingDrawn(toggles[i], evt);
});
