// Image > Canvas Size and Image > Image Size: a new width and height in
// pixels, refused in the dialog outside the sizes the editor makes. Canvas
// Size keeps the pixels where one of nine anchors puts them, new area
// transparent; Image Size resamples every layer, its width and height linked
// to the picture's proportions unless unlinked, or given as a percentage.
// Each applies as one history entry.
import { makeElement } from '../../core/dom.js';
import { EventType } from '../../core/events.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { resizeCanvas, resizeImage } from '../../document/transform/canvas-transform.js';
import { Checkbox } from '../widgets/controls/checkbox.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { FormDialog, parseDecimal, parsePictureSize, parseWholeNumber } from './form-dialog.js';

export const CANVAS_SIZE_ROUTE_ID = 'csize';
export const IMAGE_SIZE_ROUTE_ID = 'isize';
const CENTRE = 4;

// The width and height fields both dialogs start with, and the current size.
class SizeDialog extends FormDialog {
  constructor(titleKey, routeId) {
    super(titleKey, routeId);
    this.widthField = this.addField(new TextInput('sizeFields.width', 'px', 7));
    this.heightField = this.addField(new TextInput('sizeFields.height', 'px', 7));
  }

  open(doc) {
    super.open(doc);
    this.widthField.setValue(String(doc.width));
    this.heightField.setValue(String(doc.height));
    this.note.textContent = fill('sizeFields.current', doc.width, doc.height);
  }

  // {width, height} or {problem}.
  size() {
    return parsePictureSize(this.widthField.getValue(), this.heightField.getValue());
  }
}

export class CanvasSizeDialog extends SizeDialog {
  constructor() {
    super('dialogs.canvasSize', CANVAS_SIZE_ROUTE_ID);
    this.anchor = CENTRE;
    this.anchorLabel = makeElement('span', 'qv-control-label');
    this.anchorGrid = makeElement('div', 'qv-anchor-grid');
    this.anchorGrid.setAttribute('role', 'group');
    this.anchorButtons = Array.from({ length: 9 }, (_, i) => {
      const button = makeElement('button');
      button.type = 'button';
      button.dataset.anchor = String(i);
      button.addEventListener('click', () => this.setAnchor(i));
      return button;
    });
    this.anchorGrid.append(...this.anchorButtons);
    this.addField(this.anchorLabel);
    this.addField(this.anchorGrid);
    this.setAnchor(CENTRE);
  }

  setAnchor(index) {
    this.anchor = index;
    this.anchorButtons.forEach((b, i) => b.setAttribute('aria-pressed', String(i === index)));
  }

  buildUI() {
    super.buildUI();
    this.anchorLabel.textContent = t('canvasSize.anchor');
    this.anchorGrid.setAttribute('aria-label', t('canvasSize.anchor'));
  }

  apply() {
    const size = this.size();
    if (size.problem) return size.problem;
    if (size.width === this.doc.width && size.height === this.doc.height) return true;
    // Refused, the notice says why and the dialog stays.
    return resizeCanvas(this.doc, size.width, size.height, this.anchor) || '';
  }
}

export class ImageSizeDialog extends SizeDialog {
  constructor() {
    super('dialogs.imageSize', IMAGE_SIZE_ROUTE_ID);
    this.percentField = this.addField(new TextInput('imageSize.percent', '%', 6));
    this.linkField = this.addField(new Checkbox('imageSize.linked'));
    this.linkField.setValue(true);
    this.widthField.on(EventType.widgetSelect, () => this.#follow('width'));
    this.heightField.on(EventType.widgetSelect, () => this.#follow('height'));
    this.percentField.on(EventType.widgetSelect, () => this.#fromPercent());
  }

  open(doc) {
    super.open(doc);
    this.percentField.setValue('100');
  }

  // With the sizes linked, the other side follows the one typed.
  #follow(side) {
    if (!this.linkField.getValue() || !this.doc) return;
    const { width, height } = this.doc;
    const typed = parseWholeNumber((side === 'width' ? this.widthField : this.heightField).getValue(), 1, Number.MAX_SAFE_INTEGER);
    if (typed == null) return;
    const other = side === 'width' ? Math.max(1, Math.round((typed * height) / width)) : Math.max(1, Math.round((typed * width) / height));
    (side === 'width' ? this.heightField : this.widthField).setValue(String(other));
    this.percentField.setValue(String(Math.round(((side === 'width' ? typed / width : typed / height) * 1000)) / 10));
  }

  #fromPercent() {
    const percent = parseDecimal(this.percentField.getValue(), 0, Number.MAX_SAFE_INTEGER);
    if (percent == null || !this.doc) return;
    this.widthField.setValue(String(Math.max(1, Math.round((this.doc.width * percent) / 100))));
    this.heightField.setValue(String(Math.max(1, Math.round((this.doc.height * percent) / 100))));
  }

  apply() {
    const size = this.size();
    if (size.problem) return size.problem;
    if (size.width === this.doc.width && size.height === this.doc.height) return true;
    return resizeImage(this.doc, size.width, size.height) || '';
  }
}

registerCoreDialog(CANVAS_SIZE_ROUTE_ID, () => new CanvasSizeDialog());
registerCoreDialog(IMAGE_SIZE_ROUTE_ID, () => new ImageSizeDialog());
