// The base of every dialog: a window with a title bar (the localised title and
// a close control), a body and a footer for the dialog's buttons, which stays
// in view below the body when the body has to scroll. The dialog host drives
// the contract: canOpen, open, isActive, buildUI, getPreferredContentSize,
// resize and close; Enter runs onOK when the dialog has one.
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { iconImgHtml } from '../config/icons.js';

export class BaseDialog extends BaseWidget {
  constructor(titleKey, routeId) {
    super(makeElement('div', 'qv-dialog'));
    this.titleKey = titleKey;
    this.routeId = routeId;
    this.host = null;
    this.el.setAttribute('role', 'dialog');
    this.el.dataset.route = routeId ?? '';
    this.titleBar = makeElement('div', 'qv-dialog-titlebar');
    this.titleEl = makeElement('span', 'qv-dialog-title');
    this.closeButton = makeElement('button', 'qv-dialog-close');
    this.closeButton.type = 'button';
    this.closeButton.innerHTML = iconImgHtml('ui/close', 14);
    this.closeButton.addEventListener('click', () => this.close());
    this.titleBar.append(this.titleEl, this.closeButton);
    this.body = makeElement('div', 'qv-dialog-body');
    this.footer = makeElement('div', 'qv-dialog-footer');
    this.el.append(this.titleBar, this.body, this.footer);
    this.#enableMove();
  }

  get isOpen() {
    return !!this.host && this.el.isConnected;
  }

  canOpen(doc) {
    return true;
  }

  open(doc) {}

  isActive() {
    return false;
  }

  // The document the dialog works on, or null; closing that document closes
  // the dialog, whose work on it can no longer be done.
  get boundDocument() {
    return null;
  }

  buildUI() {
    this.titleEl.textContent = t(this.titleKey);
    this.closeButton.title = t('common.close');
    this.closeButton.setAttribute('aria-label', t('common.close'));
  }

  // The content is the body with the footer below it, as wide as the body.
  // Its natural size, within what the window leaves: whole pixels rounded
  // up, since a body cut by a fraction of a pixel shows scroll bars.
  getPreferredContentSize(maxWidth, maxHeight) {
    this.body.style.width = '';
    this.body.style.height = '';
    const box = this.body.getBoundingClientRect();
    const width = Math.max(Math.ceil(box.width), this.body.scrollWidth, Math.ceil(this.footer.scrollWidth));
    const height = Math.max(Math.ceil(box.height), this.body.scrollHeight) + Math.ceil(this.footer.getBoundingClientRect().height);
    return { width: Math.min(Math.max(1, width), maxWidth), height: Math.min(Math.max(1, height), maxHeight) };
  }

  // The footer keeps its height; the body takes the rest and scrolls when
  // its content needs more.
  resize(contentWidth, contentHeight) {
    this.body.style.width = `${Math.ceil(contentWidth)}px`;
    const footer = Math.ceil(this.footer.getBoundingClientRect().height);
    this.body.style.height = `${Math.max(0, Math.ceil(contentHeight) - footer)}px`;
  }

  close() {
    this.host?.detach(this);
  }

  // A grip at the bottom right corner; the content never gets smaller than given.
  enableUserResize(minWidth, minHeight) {
    if (this.resizeGrip) return;
    this.resizeGrip = makeElement('div', 'qv-dialog-grip');
    this.el.append(this.resizeGrip);
    this.resizeGrip.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      this.resizeGrip.setPointerCapture(e.pointerId);
      const start = { x: e.clientX, y: e.clientY, w: this.body.offsetWidth, h: this.body.offsetHeight + this.footer.offsetHeight };
      const move = (m) =>
        this.resize(Math.max(minWidth, start.w + m.clientX - start.x), Math.max(minHeight, start.h + m.clientY - start.y));
      const up = () => {
        this.resizeGrip.removeEventListener('pointermove', move);
        this.resizeGrip.removeEventListener('pointerup', up);
      };
      this.resizeGrip.addEventListener('pointermove', move);
      this.resizeGrip.addEventListener('pointerup', up);
    });
  }

  #enableMove() {
    this.titleBar.addEventListener('pointerdown', (e) => {
      if (e.target.closest('button')) return;
      e.preventDefault();
      this.titleBar.setPointerCapture(e.pointerId);
      const start = { x: e.clientX, y: e.clientY, left: this.el.offsetLeft, top: this.el.offsetTop };
      const move = (m) => {
        const left = Math.min(Math.max(0, start.left + m.clientX - start.x), window.innerWidth - 60);
        const top = Math.min(Math.max(0, start.top + m.clientY - start.y), window.innerHeight - 30);
        this.el.style.left = `${left}px`;
        this.el.style.top = `${top}px`;
      };
      const up = () => {
        this.titleBar.removeEventListener('pointermove', move);
        this.titleBar.removeEventListener('pointerup', up);
      };
      this.titleBar.addEventListener('pointermove', move);
      this.titleBar.addEventListener('pointerup', up);
    });
  }
}
