// The dialog of a filter's or an adjustment's parameter session: the editor
// registered for its id, a preview on the layer while the parameters change,
// and OK / Cancel. A session without a kernel shows its parameters, says
// plainly that it cannot apply them, and offers only Close.
import { makeElement } from '../../core/dom.js';
import { EventType } from '../../core/events.js';
import { get as t } from '../../core/i18n/locale.js';
import { FilterParameterPanel } from '../filter-panels/filter-parameter-panel.js';
import { Button } from '../widgets/button.js';
import { BaseDialog } from './base-dialog.js';

// Typing in a number field previews once the typing pauses.
const PREVIEW_DELAY_MS = 120;

export class ParameterEditorDialog extends BaseDialog {
  #previewTimer = null;

  // context: {app}, handed to the editor (the colour lookup's picker needs it).
  constructor(session, context = {}) {
    super(session.labelKey, `parameters-${session.id}`);
    this.session = session;
    this.body.classList.add('qv-parameter-dialog');
    const Editor = FilterParameterPanel.get(session.id);
    this.editor = Editor ? new Editor(session.id, session.descriptor, context) : null;
    if (this.editor) {
      this.editor.parent = this;
      this.editor.on(EventType.widgetSelect, () => {
        this.#refreshOK();
        this.#schedulePreview();
      });
      this.body.append(this.editor.el);
    }
    this.notice = makeElement('p', 'qv-parameter-notice');
    this.status = makeElement('p', 'qv-parameter-status');
    const actions = makeElement('div', 'qv-dialog-actions');
    if (session.canApply) {
      this.okButton = new Button('parameterDialog.ok', false, null, true);
      this.okButton.on('click', () => this.onOK());
      this.cancelButton = new Button('parameterDialog.cancel');
      this.cancelButton.on('click', () => this.close());
      actions.append(this.okButton.el, this.cancelButton.el);
    } else {
      this.doneButton = new Button('common.close', false, null, true);
      this.doneButton.on('click', () => this.close());
      actions.append(this.doneButton.el);
    }
    this.body.append(this.notice, this.status);
    this.footer.append(actions);
  }

  get descriptor() {
    return this.editor?.getDescriptor() ?? this.session.descriptor;
  }

  canOpen() {
    return this.session.isOpen;
  }

  get boundDocument() {
    return this.session.doc;
  }

  // Modal: the layer shows the preview until OK or Cancel.
  isActive() {
    return true;
  }

  open() {
    this.#refreshOK();
    if (this.session.canApply) this.#preview();
  }

  // OK waits until the editor has what it needs (a lookup table chosen).
  #refreshOK() {
    if (!this.okButton) return;
    if (this.editor?.isComplete() === false) this.okButton.disable();
    else this.okButton.enable();
  }

  buildUI() {
    super.buildUI();
    this.editor?.buildUI();
    for (const b of [this.okButton, this.cancelButton, this.doneButton]) b?.buildUI();
    const { session } = this;
    const hasParameters = this.editor != null && session.descriptor != null;
    if (session.canApply) this.notice.textContent = '';
    else this.notice.textContent = t([hasParameters ? 'parameterDialog.noKernel' : 'parameterDialog.noEditor', session.labelKey]);
  }

  // An application-state change (a lookup table imported) reaches the editor.
  onUpdate(doc, kind) {
    this.editor?.onUpdate?.(kind);
  }

  #schedulePreview() {
    clearTimeout(this.#previewTimer);
    this.#previewTimer = setTimeout(() => this.#preview(), PREVIEW_DELAY_MS);
  }

  #preview() {
    clearTimeout(this.#previewTimer);
    if (!this.session.canApply || this.editor?.isComplete() === false) return;
    const ok = this.session.preview(this.descriptor);
    this.status.textContent = ok ? '' : t(['parameterDialog.cannotPreview', this.session.failure ?? '']);
  }

  onOK() {
    clearTimeout(this.#previewTimer);
    if (!this.session.canApply) return this.close();
    if (this.editor?.isComplete() === false) return undefined;
    if (this.session.apply(this.descriptor)) return this.close();
    this.status.textContent = t(['parameterDialog.cannotPreview', this.session.failure ?? '']);
    return undefined;
  }

  // Closing by any road but OK (Cancel, Escape, the close control) puts the layer back.
  close() {
    clearTimeout(this.#previewTimer);
    this.session.cancel();
    super.close();
  }
}

// Shows the session in a dialog of the controller; false when another modal
// dialog is in the way (the session is then the caller's to end).
export function showParameterEditor(app, session) {
  return app.dialogHost.show(new ParameterEditorDialog(session, { app }));
}
