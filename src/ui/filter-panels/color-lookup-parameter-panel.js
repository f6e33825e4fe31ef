// The Colour Lookup adjustment's editor: a list of the loaded lookup tables
// (appData.colorProfilePresets); choosing one puts its profile and name into
// the descriptor.
import { AppEvent, EventType } from '../../core/events.js';
import { get as t } from '../../core/i18n/locale.js';
import { Dropdown } from '../widgets/controls/dropdown.js';
import { Label } from '../widgets/controls/label.js';
import { FilterParameterPanel } from './filter-parameter-panel.js';

export const COLOR_LOOKUP_KEY = 'clrL';

const tableName = (preset, i) => (typeof preset?.Nm?.v === 'string' && preset.Nm.v !== '' ? preset.Nm.v : `#${i + 1}`);

export class ColorLookupParameterPanel extends FilterParameterPanel {
  constructor(id, descriptor, { appData = null } = {}) {
    super(id, descriptor ?? { classID: 'colorLookup' });
    this.el.classList.add('qv-color-lookup-parameters');
    this.presets = (appData?.colorProfilePresets ?? []).filter((p) => p?.profile?.v);
    this.empty = null;
    this.tables = null;
    if (this.presets.length === 0) {
      this.empty = new Label('', 'qv-parameter-notice');
      this.el.append(this.empty.el);
      return;
    }
    this.tables = new Dropdown('parameterDialog.lookupTable', this.presets.map(tableName));
    const current = this.presets.findIndex((p) => p.Nm?.v === this.descriptor.Nm?.v);
    this.tables.setValue(Math.max(0, current));
    this.#choose(this.tables.getValue());
    this.tables.on(EventType.widgetSelect, () => {
      this.#choose(this.tables.getValue());
      const evt = new AppEvent(EventType.widgetSelect, false);
      evt.data = { key: 'profile', value: this.descriptor.profile };
      this.dispatch(evt);
    });
    this.el.append(this.tables.el);
  }

  #choose(index) {
    const preset = this.presets[index];
    if (!preset) return;
    Object.assign(this.descriptor, { Nm: preset.Nm, lookupType: preset.lookupType, profile: preset.profile });
  }

  buildUI() {
    this.tables?.buildUI();
    this.empty?.setValue(t('parameterDialog.noLookupTables'));
  }
}

FilterParameterPanel.register(COLOR_LOOKUP_KEY, ColorLookupParameterPanel);
