// Edit > Preferences: the theme, the language and the view and snap flags the
// View menu ticks, each applied the moment it changes, through the same
// commands the menu rows send.
import { makeElement } from '../../core/dom.js';
import { EventType } from '../../core/events.js';
import { get as t, Locale } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import { PopupTypes } from '../config/popup-types.js';
import { ThemeConfig } from '../config/theme-config.js';
import { SHOW_ROWS, SNAP_TARGETS } from '../menu/menu-bar-filter-view-window-menus.js';
import { Checkbox } from '../widgets/controls/checkbox.js';
import { Dropdown } from '../widgets/controls/dropdown.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { FormDialog } from './form-dialog.js';

export const PREFERENCES_ROUTE_ID = 'preferences';

// [section key, [label key, read(appData), popup fields]].
export const PREFERENCE_FLAGS = [
  ['view.show', [
    ['Extras', (a) => a.extras, { popupType: PopupTypes.TOGGLE_EXTRAS }],
    ['view.rulers', (a) => a.rulers, { popupType: PopupTypes.TOGGLE_RULERS }],
    ...SHOW_ROWS.map(([name, , pref, popupType]) => [name, (a) => a.prefs?.[pref], { popupType }]),
  ]],
  ['view.snapTo', [
    ['view.snap', (a) => a.snapEnabled, { popupType: PopupTypes.SAVE_AS }],
    ...SNAP_TARGETS.map((name, n) => [name, (a) => a.showToggles?.[n], { popupType: PopupTypes.NEW_DOCUMENT, showToggleIndex: n }]),
  ]],
];

export class PreferencesDialog extends FormDialog {
  constructor(app = null) {
    super('properties.preferences', PREFERENCES_ROUTE_ID, { needsDocument: false, modal: false });
    this.app = app;
    this.okButton.el.remove();
    this.cancelButton.setLabel('common.close');
    this.languages = Locale.getSortedLanguages();
    this.themeField = this.addField(new Dropdown('topMenu.theme', ThemeConfig.themes.map((theme) => theme.name)));
    this.languageField = this.addField(new Dropdown('topMenu.language', this.languages.map((l) => l.name)));
    this.themeField.on(EventType.widgetSelect, () => this.#send({ popupType: PopupTypes.CHANGE_THEME, theme: this.themeField.getValue() }));
    this.languageField.on(EventType.widgetSelect, () => {
      const code = this.languages[this.languageField.getValue()]?.code;
      if (code) this.#send({ popupType: PopupTypes.CHANGE_LANGUAGE, lang: Locale.findLanguageIndex(code) });
    });
    this.sections = [];
    this.flags = [];
    for (const [sectionKey, rows] of PREFERENCE_FLAGS) {
      const heading = this.addField(makeElement('p', 'qv-form-section'));
      this.sections.push([heading, sectionKey]);
      for (const [labelKey, read, fields] of rows) {
        const box = this.addField(new Checkbox(labelKey));
        box.on(EventType.widgetSelect, () => {
          // The commands flip a flag; one is sent only when the box and the flag differ.
          if (!!read(this.app.appData) !== box.getValue()) this.#send(fields);
        });
        this.flags.push([box, read]);
      }
    }
  }

  #send(fields) {
    this.app?.dispatchUiCommand(UiCommand.openResourcePresetPopup, fields);
  }

  open() {
    super.open(null);
    this.#sync();
  }

  // The menus can change the same settings while the dialog is open.
  onUpdate() {
    this.#sync();
  }

  #sync() {
    const appData = this.app?.appData;
    if (!appData) return;
    this.themeField.setValue(appData.theme ?? 0);
    const code = Locale.getCurrentLanguageCode();
    this.languageField.setValue(Math.max(0, this.languages.findIndex((l) => l.code === code)));
    for (const [box, read] of this.flags) box.setValue(!!read(appData));
  }

  buildUI() {
    // Another language may list the languages in another order.
    this.languages = Locale.getSortedLanguages();
    this.languageField.setItems(this.languages.map((l) => l.name));
    super.buildUI();
    for (const [heading, key] of this.sections) heading.textContent = t(key);
    this.#sync();
  }

  onOK() {
    this.close();
  }
}

registerCoreDialog(PREFERENCES_ROUTE_ID, ({ controller } = {}) => new PreferencesDialog(controller));
