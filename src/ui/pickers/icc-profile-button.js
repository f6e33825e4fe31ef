// The colour lookup picker's button: the lookups in the store by name, then
// the lookup tables among the front-end files that are not in it yet; choosing
// a table imports it (fetched and parsed here, added without a notice) and
// chooses it.
import { get as t } from '../../core/i18n/locale.js';
import { PopupTypes } from '../config/popup-types.js';
import { resourceFileName } from '../shell/startup-resources.js';
import { importLookupTable, loadLookupTableList } from './color-lookups.js';
import { PickerButton } from './picker-button.js';
import { lookupName } from './picker-kinds.js';

export class ICCProfileButton extends PickerButton {
  constructor(app, { onChoose = () => {} } = {}) {
    const state = { chosen: null, tables: [], owner: null };
    super(app, PopupTypes.COLOR_PROFILES, {
      text: () => (state.chosen ? lookupName(state.chosen) : t('pickers.noLookup')),
      hint: () => t('pickers.chooseLookup'),
      isChosen: (d) => d === state.chosen,
      onChoose: (d) => state.owner.setChosen(d),
      extraRows: () => state.owner?.tableRows() ?? [],
    });
    state.owner = this;
    this.state = state;
    this.onChooseLookup = onChoose;
    this.el.addEventListener('click', () => this.loadTables(), { once: true });
  }

  get chosen() {
    return this.state.chosen;
  }

  setChosen(descriptor) {
    this.state.chosen = descriptor;
    this.refresh();
    this.onChooseLookup(descriptor);
  }

  async loadTables() {
    this.state.tables = await loadLookupTableList(this.app);
    if (this.picker.isOpen) this.picker.refresh();
  }

  // The tables whose file is not in the store under its name.
  tableRows() {
    const held = new Set((this.app.appData.colorProfilePresets ?? []).map((d) => lookupName(d)));
    return this.state.tables
      .filter((url) => !held.has(resourceFileName(url)))
      .map((url) => ({
        name: resourceFileName(url),
        choose: async () => {
          const added = await importLookupTable(this.app, url);
          if (added) this.setChosen(added);
        },
      }));
  }
}
