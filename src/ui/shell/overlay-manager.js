// Floating overlays (menus, pickers, the command palette) and toasts, above the
// workspace. Showing an overlay closes every open one that is not its ancestor
// in the widget tree, so a submenu keeps its menu open and a sibling menu goes.
import { makeElement } from '../../core/dom.js';
import { DEFAULT_TOAST_MS, setToastPresenter } from '../../core/toast.js';

const EDGE_MARGIN = 4;
const TOAST_LIMIT = 4;
const TOAST_LEAVE_MS = 180;

function ancestorsOf(widget) {
  const set = new Set();
  for (let w = widget?.parent; w; w = w.parent) set.add(w);
  return set;
}

export class OverlayManager {
  constructor(root = document.body) {
    this.layer = makeElement('div', 'qv-overlay-layer');
    this.toastHost = makeElement('div', 'qv-toast-host');
    this.toastHost.setAttribute('aria-live', 'polite');
    root.append(this.layer, this.toastHost);
    this.popups = [];
    // Bubble phase, so a widget's own pointer handler can mark the event first.
    this.onPointerDown = (e) => {
      if (e.skipOverlayDismiss) return;
      if (this.popups.some((p) => p.widget.el.contains(e.target))) return;
      this.removeAllPopups();
    };
    window.addEventListener('pointerdown', this.onPointerDown);
    setToastPresenter((message, ms) => this.showToast(message, ms));
    window.alert = (message) => this.showToast(String(message ?? ''));
  }

  isOpen(widget) {
    return this.popups.some((p) => p.widget === widget);
  }

  showFloatingOverlay({ overlayWidget, x = 0, y = 0, pinToAnchorY = false } = {}) {
    if (!overlayWidget?.el) return;
    const keep = ancestorsOf(overlayWidget);
    for (const p of [...this.popups].reverse()) {
      if (p.widget !== overlayWidget && !keep.has(p.widget)) this.#close(p);
    }
    const el = overlayWidget.el;
    el.classList.add('qv-floating');
    if (!this.isOpen(overlayWidget)) {
      this.popups.push({ widget: overlayWidget });
      this.layer.append(el);
    }
    this.#place(el, x, y, pinToAnchorY);
    overlayWidget.onOverlayShown?.();
  }

  // Kept inside the window: moved left or up when it would overflow, and when
  // pinned below its anchor it scrolls instead of moving up.
  #place(el, x, y, pinToAnchorY) {
    el.style.maxHeight = '';
    el.style.left = `${Math.round(x)}px`;
    el.style.top = `${Math.round(y)}px`;
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    const left = Math.max(EDGE_MARGIN, Math.min(x, vw - w - EDGE_MARGIN));
    let top = y;
    if (y + h > vh - EDGE_MARGIN) {
      if (pinToAnchorY) el.style.maxHeight = `${Math.max(40, vh - y - EDGE_MARGIN)}px`;
      else top = Math.max(EDGE_MARGIN, vh - h - EDGE_MARGIN);
    }
    el.style.left = `${Math.round(left)}px`;
    el.style.top = `${Math.round(top)}px`;
  }

  // Closes the overlay and every open overlay below it in the widget tree.
  closeFloatingOverlay({ overlayWidget } = {}) {
    const p = this.popups.find((q) => q.widget === overlayWidget);
    if (p) this.#close(p);
  }

  removeAllPopups() {
    for (const p of [...this.popups].reverse()) this.#close(p);
  }

  closeTopPopup() {
    const top = this.popups[this.popups.length - 1];
    if (!top) return false;
    this.#close(top);
    return true;
  }

  #close(popup) {
    const i = this.popups.indexOf(popup);
    if (i < 0) return;
    for (const q of [...this.popups].reverse()) {
      if (q !== popup && ancestorsOf(q.widget).has(popup.widget)) this.#close(q);
    }
    this.popups.splice(this.popups.indexOf(popup), 1);
    popup.widget.el.remove();
    popup.widget.onOverlayHidden?.();
  }

  showToast(message, durationMs = DEFAULT_TOAST_MS) {
    const toast = makeElement('div', 'qv-toast');
    toast.setAttribute('role', 'status');
    toast.textContent = message;
    this.toastHost.append(toast);
    while (this.toastHost.children.length > TOAST_LIMIT) this.toastHost.firstElementChild.remove();
    setTimeout(() => {
      toast.classList.add('qv-toast-leaving');
      setTimeout(() => toast.remove(), TOAST_LEAVE_MS);
    }, durationMs);
    return toast;
  }

  dispose() {
    window.removeEventListener('pointerdown', this.onPointerDown);
    setToastPresenter(null);
  }
}
