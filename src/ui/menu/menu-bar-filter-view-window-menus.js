// The Filter, View, Window and More menus. Filter, Window and More are made
// from catalogues (the filter groups, the sidebar panels, the languages and
// themes) read once when the tree is built.
import { Locale } from '../../core/i18n/locale.js';
import { KeyboardHandler as K } from '../../core/keyboard-handler.js';
import { UiCommand } from '../../core/ui-command.js';
import { defaultFilterDescriptor } from '../../features/filters/filter-catalogue.js';
import { FilterDefs } from '../../features/filters/filter-defs.js';
import { EventChannel, ToolId } from '../../document/model/routing-ids.js';
import { PopupTypes } from '../config/popup-types.js';
import { ThemeConfig } from '../config/theme-config.js';
import {
  enabledWhen,
  hasLayerSelection,
  menuWhenDocOpen,
  menuWhenLocaleSelected,
  menuWhenPanelVisible,
  menuWhenThemeSelected,
} from './menu-bar-predicates.js';
import { branch, dialogAction, docAction, menuTop, row, uiAction } from './menu-rows.js';

// Where "Create translation" sends the user; fixed when the program is built.
export const TRANSLATION_PAGE_URL = 'https://translate.quillavent.app/';

const startFilter = (operationId) => docAction(EventChannel.EVENT_SMART_FILTER, { actionKind: 'start', operationId });
const filterLabel = (id) => FilterDefs.names[id] ?? id;
const popup = (popupType, fields = {}) => uiAction(UiCommand.openResourcePresetPopup, { popupType, ...fields });

// A single filter becomes one row; a group becomes a submenu of its filters,
// "..." marking those that take parameters.
export function appendFilterMenuGroups(rows, groups) {
  for (const entry of groups) {
    if (entry.filterClassId) {
      const item = { name: filterLabel(entry.filterClassId), opensDialog: true, resolveRowState: menuWhenDocOpen };
      if (entry.separatorAfter) item.separatorAfter = true;
      rows.push(row(item, startFilter(entry.filterClassId)));
      continue;
    }
    const filters = entry.filterIds.map((id) => {
      const item = { name: filterLabel(id), resolveRowState: menuWhenDocOpen };
      if (defaultFilterDescriptor(id) != null) item.opensDialog = true;
      return row(item, startFilter(id));
    });
    rows.push(branch({ name: entry.groupLabelKey, resolveRowState: menuWhenDocOpen }, filters));
  }
  return rows;
}

export function buildFilterMenu() {
  const rows = [
    row(
      { name: 'filters.menu.lastFilter', shortcut: [K.Alt, K.Ctrl, K.KeyF], separatorAfter: true, resolveRowState: menuWhenDocOpen },
      docAction(EventChannel.EVENT_SMART_FILTER, { actionKind: 'applylast' }),
    ),
  ];
  return menuTop('topMenu.filter', appendFilterMenuGroups(rows, FilterDefs.filterMenuGroups));
}

// View > Show: label, shortcut, the preference that ticks the row, and the
// toggle kind that flips it.
export const SHOW_ROWS = [
  ['sampleScope.selection', null, 'showSelectionEdges', PopupTypes.OPEN_FILE],
  ['view.paths', null, 'paths', PopupTypes.CANVAS_SIZE],
  ['view.guides', [K.Ctrl, K.Semicolon], 'guides', PopupTypes.KEYBOARD_SHORTCUTS],
  ['view.grid', [K.Ctrl, K.Quote], 'showGrid', PopupTypes.PLUGINS],
  ['view.pixelGrid', null, 'showPixelGrid', PopupTypes.IMAGE_SIZE],
  ['view.slices', null, 'slices', PopupTypes.ROTATE_CANVAS],
];

export const SNAP_TARGETS = ['view.guides', 'view.grid', 'panels.layers', 'view.slices', 'view.documentBounds'];

export function buildViewMenu() {
  const zoom = (payload) => docAction(ToolId.TOOL_ZOOM, payload);
  const moveTool = (payload) => docAction(ToolId.TOOL_MOVE, payload);
  const tick = (read) => (doc, appData) => ({ checked: !!(appData && read(appData)) });
  const showRows = SHOW_ROWS.map(([name, shortcut, pref, kind]) =>
    row(
      {
        name,
        ...(shortcut ? { shortcut } : {}),
        resolveRowState: (doc, appData) => ({ enabled: !!appData?.extras, checked: !!appData?.prefs?.[pref] }),
      },
      popup(kind),
    ),
  );
  const snapRows = SNAP_TARGETS.map((name, n) =>
    row({ name, resolveRowState: tick((a) => a.showToggles?.[n]) }, popup(PopupTypes.NEW_DOCUMENT, { showToggleIndex: n })),
  );
  return menuTop('topMenu.view', [
    row({ name: 'view.zoomIn', shortcut: [K.Ctrl, K.Plus] }, zoom({ actionKind: 'zoom', zoomInOnGesture: true })),
    row({ name: 'view.zoomOut', shortcut: [K.Ctrl, K.Minus] }, zoom({ actionKind: 'zoom', zoomInOnGesture: false })),
    row({ name: 'align.fitTheArea', shortcut: [K.Ctrl, K.Digit0] }, zoom({ actionKind: 'adapt', adaptTarget: 'fitscr' })),
    row({ name: 'align.pixelToPixel', shortcut: [K.Ctrl, K.Digit1], separatorAfter: true }, zoom({ actionKind: 'adapt', adaptTarget: 'pixel' })),
    row({ name: 'Extras', shortcut: [K.Ctrl, K.KeyH], resolveRowState: tick((a) => a.extras) }, popup(PopupTypes.TOGGLE_EXTRAS)),
    branch({ name: 'view.show', separatorAfter: true }, showRows),
    row(
      { name: 'view.rulers', shortcut: [K.Ctrl, K.KeyR], separatorAfter: true, resolveRowState: tick((a) => a.rulers) },
      popup(PopupTypes.TOGGLE_RULERS),
    ),
    row({ name: 'view.snap', resolveRowState: tick((a) => a.snapEnabled) }, popup(PopupTypes.SAVE_AS)),
    branch({ name: 'view.snapTo', separatorAfter: true }, snapRows),
    row({ name: 'dialogs.clearGuides', resolveRowState: menuWhenDocOpen }, moveTool({ actionKind: 'gids', guidesAfter: [[], []] })),
    row({ name: 'dialogs.addGuides', opensDialog: true, resolveRowState: menuWhenDocOpen }, dialogAction('addguides')),
    row(
      { name: 'dialogs.guidesFromLayer', resolveRowState: (doc) => enabledWhen(hasLayerSelection(doc)) },
      moveTool({ actionKind: 'gidsFromLayer' }),
    ),
  ]);
}

// One row per sidebar panel, ticked while the panel is open; the rarely used
// ones sit under More.
export function buildWindowMenu(getRightSidebarRows) {
  const registry = typeof getRightSidebarRows === 'function' ? getRightSidebarRows() ?? [] : [];
  const panelRow = ({ panel }) => {
    const visible = menuWhenPanelVisible(panel.panelId);
    // A plugin panel's name is its label as it stands, never a locale key.
    const resolveRowState = panel.literalTitle ? (doc, appData) => ({ ...visible(doc, appData), labelOverride: panel.title }) : visible;
    return row({ name: panel.name, resolveRowState }, uiAction(UiCommand.registerFontFaceFromUrlParam, { dialogRouteId: panel.panelId }));
  };
  const moreRows = registry.filter((r) => r.windowMoreMenuOnly).map(panelRow);
  const topRows = registry.filter((r) => !r.windowMoreMenuOnly).map(panelRow);
  return menuTop('topMenu.window', [branch({ name: 'topMenu.more', separatorAfter: true }, moreRows), ...topRows]);
}

export function buildMoreMenu() {
  const languages = Locale.getSortedLanguages().map(({ name, code }) =>
    row({ name, shortcut: code, resolveRowState: menuWhenLocaleSelected(code) }, popup(PopupTypes.CHANGE_LANGUAGE, { lang: Locale.findLanguageIndex(code) })),
  );
  languages.push(row({ name: 'topMenu.createTranslation' }, uiAction(UiCommand.openTranslateLink, { link: TRANSLATION_PAGE_URL })));
  const themes = ThemeConfig.themes.map((theme, index) =>
    row({ name: theme.name, resolveRowState: menuWhenThemeSelected(index) }, popup(PopupTypes.CHANGE_THEME, { theme: index })),
  );
  return menuTop('topMenu.more', [
    branch({ name: 'topMenu.language' }, languages),
    branch({ name: 'topMenu.theme' }, themes),
    row({ name: 'dialogs.keyboardShortcuts' }, dialogAction('shortcuts')),
  ]);
}
