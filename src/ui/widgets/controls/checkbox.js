// A labelled check box.
import { makeElement } from '../../../core/dom.js';
import { FormControl } from './form-control.js';

export class Checkbox extends FormControl {
  constructor(labelKey) {
    super('qv-checkbox', labelKey);
    this.input = makeElement('input', 'qv-check');
    this.input.type = 'checkbox';
    this.el.prepend(this.input);
    this.input.addEventListener('change', () => this.notifyChange());
    this.buildUI();
  }

  setValue(checked) {
    this.input.checked = !!checked;
  }

  getValue() {
    return this.input.checked;
  }
}
