// A button that opens a preset picker below itself and shows what is chosen:
// a picture (the brush tip, ImageData) and a text. Pressing it again closes
// the picker.
import { makeElement } from '../../core/dom.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { PresetPicker } from './preset-picker.js';
import { showThumbnail } from './preset-thumbnails.js';

export class PickerButton extends BaseWidget {
  // options: the picker's (onChoose, isChosen, extraRows), and picture()
  // (ImageData or null), text() and hint() (the hover text) for the button.
  constructor(app, popupType, { picture = () => null, text = () => '', hint = () => '', ...pickerOptions } = {}) {
    super(makeElement('button', 'qv-button qv-picker-button'));
    this.app = app;
    this.el.type = 'button';
    this.el.dataset.popupType = popupType;
    this.picture = picture;
    this.text = text;
    this.hint = hint;
    this.imageEl = makeElement('canvas', 'qv-picker-button-picture');
    this.textEl = makeElement('span', 'qv-picker-button-text');
    this.el.append(this.imageEl, this.textEl);
    this.picker = new PresetPicker(app, popupType, pickerOptions);
    this.picker.parent = this;
    this.picker.onOpenChange = () => this.refresh();
    // Pressing the button while its picker is open must not close the
    // picker first and open it again on the click.
    this.el.addEventListener('pointerdown', (e) => {
      if (this.picker.isOpen) e.skipOverlayDismiss = true;
    });
    this.el.addEventListener('click', () => {
      if (this.picker.isOpen) this.picker.close();
      else this.picker.open(this.el);
    });
    this.refresh();
  }

  refresh() {
    const image = this.picture();
    this.imageEl.hidden = !image;
    showThumbnail(this.imageEl, image);
    this.textEl.textContent = this.text();
    // Its hover text would sit over the header of the picker open below it.
    this.el.title = this.picker.isOpen ? '' : this.hint();
  }

  buildUI() {
    this.picker.buildUI();
    this.refresh();
  }

  onUpdate(kind) {
    this.picker.onUpdate(kind);
    this.refresh();
  }
}
