// The shape of the editor's small command dialogs: labelled fields, a message
// line that says what to change, and OK / Cancel. A dialog built on it adds
// its fields and answers apply(): true when its work is done (the dialog
// closes), or a text saying why not (the dialog stays, the text shown).
import { makeElement } from '../../core/dom.js';
import { fill } from '../../core/i18n/locale.js';
import { Button } from '../widgets/button.js';
import { BaseDialog } from './base-dialog.js';

// The largest picture the editor makes: as many pixels as it opens, no side
// longer than its transforms can resample.
export const MAX_PICTURE_SIDE = 100000;
export const MAX_PICTURE_PIXELS = 2 ** 28;

// A whole number from min to max in a field's text, or null.
export function parseWholeNumber(text, min, max) {
  const s = String(text ?? '').trim();
  if (!/^\+?\d+$/.test(s)) return null;
  const n = Number(s);
  return n >= min && n <= max ? n : null;
}

// A number from min to max (a comma may stand for the decimal point), or null.
export function parseDecimal(text, min, max) {
  const s = String(text ?? '').trim().replace(',', '.');
  if (!/^\+?(\d+\.?\d*|\.\d+)$/.test(s)) return null;
  const n = Number(s);
  return n >= min && n <= max ? n : null;
}

// The picture size two fields name, or the text saying which sizes are allowed.
export function parsePictureSize(widthText, heightText) {
  const width = parseWholeNumber(widthText, 1, MAX_PICTURE_SIDE);
  const height = parseWholeNumber(heightText, 1, MAX_PICTURE_SIDE);
  if (width != null && height != null && width * height <= MAX_PICTURE_PIXELS) return { width, height };
  return { problem: fill('sizeFields.range', 1, MAX_PICTURE_SIDE, Math.floor(MAX_PICTURE_PIXELS / 1e6)) };
}

export class FormDialog extends BaseDialog {
  // needsDocument: the dialog works on the current document (it cannot open
  // without one and closes with it); modal: other input waits while it is open.
  constructor(titleKey, routeId, { okKey = 'parameterDialog.ok', needsDocument = true, modal = true } = {}) {
    super(titleKey, routeId);
    this.needsDocument = needsDocument;
    this.modal = modal;
    this.doc = null;
    this.busy = false;
    this.widgets = [];
    this.body.classList.add('qv-form-dialog');
    this.form = makeElement('div', 'qv-form');
    this.note = makeElement('p', 'qv-form-note');
    this.message = makeElement('p', 'qv-form-message');
    this.message.setAttribute('role', 'alert');
    this.actions = makeElement('div', 'qv-dialog-actions');
    this.okButton = new Button(okKey, false, null, true);
    this.okButton.on('click', () => this.onOK());
    this.cancelButton = new Button('parameterDialog.cancel');
    this.cancelButton.on('click', () => this.close());
    this.actions.append(this.okButton.el, this.cancelButton.el);
    this.body.append(this.form, this.note, this.message);
    this.footer.append(this.actions);
  }

  // Adds a widget (or a plain element) to the fields, in order.
  addField(widget) {
    if (widget instanceof Element) {
      this.form.append(widget);
      return widget;
    }
    widget.parent = this;
    this.widgets.push(widget);
    this.form.append(widget.el);
    return widget;
  }

  canOpen(doc) {
    return !this.needsDocument || !!doc;
  }

  isActive() {
    return this.modal;
  }

  get boundDocument() {
    return this.needsDocument ? this.doc : null;
  }

  open(doc) {
    this.doc = this.needsDocument ? doc : null;
    this.showMessage('');
  }

  buildUI() {
    super.buildUI();
    for (const w of [...this.widgets, this.okButton, this.cancelButton]) w.buildUI();
  }

  showMessage(text) {
    this.message.textContent = text ?? '';
  }

  // What OK does; see the class comment.
  apply() {
    return true;
  }

  // Resolves true once the work is done and the dialog closed.
  async onOK() {
    if (this.busy) return false;
    this.busy = true;
    this.okButton.disable();
    try {
      const result = await this.apply();
      if (result === true) {
        this.close();
        return true;
      }
      this.showMessage(typeof result === 'string' ? result : '');
      return false;
    } catch (error) {
      // Out of memory, say: the dialog stays and says so.
      console.warn(`Quillavent: ${this.routeId} failed:`, error);
      this.showMessage(String(error?.message ?? error));
      return false;
    } finally {
      this.busy = false;
      this.okButton.enable();
    }
  }
}
