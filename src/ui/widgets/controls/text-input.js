// A labelled one-line text field with an optional unit after it; its width is
// given in characters.
import { makeElement } from '../../../core/dom.js';
import { FormControl } from './form-control.js';

export class TextInput extends FormControl {
  constructor(labelKey, unitText = null, widthChars = null) {
    super('qv-text-input', labelKey);
    this.input = makeElement('input', 'qv-input');
    this.input.type = 'text';
    this.input.spellcheck = false;
    if (widthChars > 0) this.input.style.width = `${widthChars + 1}ch`;
    this.el.append(this.input);
    if (unitText != null) {
      this.unitEl = makeElement('span', 'qv-control-unit');
      this.unitEl.textContent = unitText;
      this.el.append(this.unitEl);
    }
    this.input.addEventListener('input', () => this.notifyChange());
    this.buildUI();
  }

  setValue(text) {
    this.input.value = text == null ? '' : String(text);
  }

  getValue() {
    return this.input.value;
  }
}
