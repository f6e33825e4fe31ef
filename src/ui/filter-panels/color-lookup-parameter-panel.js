// The Colour Lookup adjustment's editor: the lookup picker's button over the
// loaded lookup tables (appData.colorProfilePresets, and the tables among the
// front-end files); the table chosen puts its profile and name into the
// descriptor. It starts on the table the descriptor names, else the first in
// the store; with an empty store, on none until the user chooses.
import { AppEvent, EventType } from '../../core/events.js';
import { ICCProfileButton } from '../pickers/icc-profile-button.js';
import { FilterParameterPanel } from './filter-parameter-panel.js';

export const COLOR_LOOKUP_KEY = 'clrL';

export class ColorLookupParameterPanel extends FilterParameterPanel {
  constructor(id, descriptor, { app = null } = {}) {
    super(id, descriptor ?? { classID: 'colorLookup' });
    this.el.classList.add('qv-color-lookup-parameters');
    if (!app) return;
    this.tables = new ICCProfileButton(app, { onChoose: (lookup) => this.#choose(lookup) });
    this.tables.parent = this;
    this.el.append(this.tables.el);
    const presets = (app.appData.colorProfilePresets ?? []).filter((p) => p?.profile?.v);
    const named = presets.find((p) => p.Nm?.v != null && p.Nm.v === this.descriptor.Nm?.v);
    const first = named ?? presets[0];
    if (first) this.tables.setChosen(first);
  }

  #choose(lookup) {
    // One choice is all the editor asks for: the picker makes way for OK.
    if (this.tables?.picker.isOpen) this.tables.picker.close();
    if (!lookup?.profile) return;
    Object.assign(this.descriptor, { Nm: lookup.Nm, lookupType: lookup.lookupType, profile: lookup.profile });
    const evt = new AppEvent(EventType.widgetSelect, false);
    evt.data = { key: 'profile', value: lookup.profile };
    this.dispatch(evt);
  }

  // A table must be chosen first.
  isComplete() {
    return this.descriptor?.profile?.v != null;
  }

  buildUI() {
    this.tables?.buildUI();
  }

  onUpdate(kind) {
    this.tables?.onUpdate(kind);
  }
}

FilterParameterPanel.register(COLOR_LOOKUP_KEY, ColorLookupParameterPanel);
