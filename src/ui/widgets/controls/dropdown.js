// A labelled selection list; item labels go through the string tables, so a
// plain text shows as itself.
import { makeElement } from '../../../core/dom.js';
import { get as t } from '../../../core/i18n/locale.js';
import { FormControl } from './form-control.js';

export class Dropdown extends FormControl {
  constructor(labelKey, itemLabels = []) {
    super('qv-dropdown', labelKey);
    this.select = makeElement('select', 'qv-select');
    this.el.append(this.select);
    this.items = [];
    this.select.addEventListener('change', () => this.notifyChange());
    this.setItems(itemLabels);
  }

  // Keeps the selected index where the new list still has it.
  setItems(itemLabels) {
    const keep = this.getValue();
    this.items = Array.from(itemLabels ?? []);
    this.select.replaceChildren(
      ...this.items.map((_, i) => {
        const option = makeElement('option');
        option.value = String(i);
        return option;
      }),
    );
    this.buildUI();
    this.setValue(keep >= 0 && keep < this.items.length ? keep : 0);
  }

  setValue(index) {
    if (this.items.length === 0) return;
    const i = Math.min(Math.max(0, Math.trunc(Number(index)) || 0), this.items.length - 1);
    this.select.selectedIndex = i;
  }

  getValue() {
    return this.select ? this.select.selectedIndex : -1;
  }

  buildUI() {
    super.buildUI();
    this.items.forEach((label, i) => {
      if (this.select.options[i]) this.select.options[i].textContent = t(label);
    });
  }
}
