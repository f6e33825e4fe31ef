// Opens dialogs above the workspace, sized to the window, and keeps the order
// they stack in. An active (modal) dialog refuses a second active one.
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { showToast } from '../../core/toast.js';

const WINDOW_MARGIN = 24;
// Each dialog opened over others steps down and right, so no title bar hides another.
const CASCADE_STEP = 28;
const TITLE_BAR_ROOM = 40;

export class DialogHost {
  constructor(root, { getCurrentDoc = () => null, parent = null } = {}) {
    this.layer = makeElement('div', 'qv-dialog-layer');
    root.append(this.layer);
    this.getCurrentDoc = getCurrentDoc;
    this.parent = parent;
    this.openDialogs = [];
  }

  activeDialog() {
    return this.openDialogs.find((d) => d.isActive()) ?? null;
  }

  topDialog() {
    return this.openDialogs[this.openDialogs.length - 1] ?? null;
  }

  // True when the dialog is showing afterwards. The route's fields (the menu
  // row's payload) reach the dialog's open.
  show(dialog, routeFields = {}) {
    if (this.openDialogs.includes(dialog)) {
      this.#raise(dialog);
      return true;
    }
    const doc = this.getCurrentDoc();
    if (dialog.isActive() && this.activeDialog()) {
      showToast(t('dialogs.finishCurrentAction'));
      return false;
    }
    if (dialog.canOpen(doc) === false) return false;
    dialog.host = this;
    if (this.parent) dialog.parent = this.parent;
    this.openDialogs.push(dialog);
    this.layer.append(dialog.el);
    dialog.el.classList.toggle('qv-dialog-modal', !!dialog.isActive());
    dialog.buildUI();
    dialog.open(doc, routeFields);
    this.#fit(dialog);
    return true;
  }

  #fit(dialog) {
    const maxW = Math.max(1, window.innerWidth - 2 * WINDOW_MARGIN);
    const maxH = Math.max(1, window.innerHeight - 2 * WINDOW_MARGIN - TITLE_BAR_ROOM);
    const size = dialog.getPreferredContentSize(maxW, maxH) ?? { width: maxW, height: maxH };
    dialog.resize(Math.min(size.width, maxW), Math.min(size.height, maxH));
    const w = dialog.el.offsetWidth;
    const h = dialog.el.offsetHeight;
    const step = CASCADE_STEP * (this.openDialogs.length - 1);
    dialog.el.style.left = `${Math.max(0, Math.min(Math.round((window.innerWidth - w) / 2) + step, window.innerWidth - w))}px`;
    dialog.el.style.top = `${Math.max(0, Math.min(Math.round((window.innerHeight - h) / 2) + step, window.innerHeight - h))}px`;
  }

  #raise(dialog) {
    this.openDialogs.splice(this.openDialogs.indexOf(dialog), 1);
    this.openDialogs.push(dialog);
    this.layer.append(dialog.el);
  }

  // Called by the dialog's close.
  detach(dialog) {
    const i = this.openDialogs.indexOf(dialog);
    if (i < 0) return;
    this.openDialogs.splice(i, 1);
    dialog.el.remove();
  }

  // The document is closing: its dialogs close first (a preview on its layer
  // is taken back, and nothing reads its pixels afterwards).
  closeDialogsOf(doc) {
    for (const dialog of this.openDialogs.filter((d) => d.boundDocument === doc)) dialog.close();
  }

  // Enter runs the top dialog's onOK; Escape closes it. True when taken.
  handleKey(e) {
    const top = this.topDialog();
    if (!top || e.defaultPrevented) return false;
    if (e.key === 'Escape') {
      top.close();
      return true;
    }
    if (e.key === 'Enter' && typeof top.onOK === 'function') {
      const tag = e.target?.tagName;
      if (tag === 'TEXTAREA' || tag === 'BUTTON' || tag === 'SELECT') return false;
      top.onOK();
      return true;
    }
    return false;
  }

  buildUI() {
    for (const d of this.openDialogs) d.buildUI();
  }
}
