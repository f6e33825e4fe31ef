// Floating overlays (menus, pickers, the command palette) and toasts, above the
// workspace. Showing an overlay closes every open one that is not its ancestor
// in the widget tree, so a submenu keeps its menu open and a sibling menu goes.
import { makeElement } from '../../core/dom.js';
import { DEFAULT_TOAST_MS, setToastPresenter } from '../../core/toast.js';

const EDGE_MARGIN = 4;
const MIN_MENU_HEIGHT = 40;
const TOAST_LIMIT = 4;
const TOAST_LEAVE_MS = 180;

function ancestorsOf(widget) {
  const set = new Set();
  for (let w = widget?.parent; w; w = w.parent) set.add(w);
  return set;
}

// Keeps a floating overlay inside the window (view: its width and height),
// EDGE_MARGIN from every edge. One that would leave the right edge opens to
// the left of its anchor (openLeftX) or is moved left (so is one that would
// pass maxRight, the right edge it must keep left of); one taller than the
// window gets the window's height less the margins and scrolls; one pinned
// below its anchor scrolls in the room below it instead of moving up.
export function placeInWindow(el, { x, y, pinToAnchorY = false, openLeftX = null, maxRight = null }, view) {
  el.style.maxHeight = '';
  el.style.left = `${Math.round(x)}px`;
  el.style.top = `${Math.round(y)}px`;
  const w = el.offsetWidth;
  const h = el.offsetHeight;
  const maxLeft = Math.min(view.width - EDGE_MARGIN, maxRight ?? Infinity) - w;
  let left = x;
  if (x > maxLeft) left = openLeftX != null ? openLeftX - w : maxLeft;
  left = Math.max(EDGE_MARGIN, Math.min(left, maxLeft));
  let top = y;
  const room = view.height - 2 * EDGE_MARGIN;
  if (pinToAnchorY) {
    if (y + h > view.height - EDGE_MARGIN) el.style.maxHeight = `${Math.max(MIN_MENU_HEIGHT, view.height - y - EDGE_MARGIN)}px`;
  } else if (h > room) {
    el.style.maxHeight = `${Math.max(MIN_MENU_HEIGHT, room)}px`;
    top = EDGE_MARGIN;
  } else if (y + h > view.height - EDGE_MARGIN) {
    top = view.height - h - EDGE_MARGIN;
  }
  el.style.left = `${Math.round(left)}px`;
  el.style.top = `${Math.round(Math.max(EDGE_MARGIN, top))}px`;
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

  // openLeftX, for a submenu: where its right edge goes when it cannot open
  // to the right (the left edge of its row, less the gap).
  showFloatingOverlay({ overlayWidget, x = 0, y = 0, pinToAnchorY = false, openLeftX = null, maxRight = null } = {}) {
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
    placeInWindow(el, { x, y, pinToAnchorY, openLeftX, maxRight }, { width: window.innerWidth, height: window.innerHeight });
    overlayWidget.onOverlayShown?.();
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

  // The same message said again while it shows stays one toast, shown anew
  // for the whole time, below the others.
  showToast(message, durationMs = DEFAULT_TOAST_MS) {
    let toast = [...this.toastHost.children].find((el) => el.textContent === message);
    if (toast) {
      clearTimeout(toast.qvTimer);
      clearTimeout(toast.qvLeaveTimer);
      toast.classList.remove('qv-toast-leaving');
    } else {
      toast = makeElement('div', 'qv-toast');
      toast.setAttribute('role', 'status');
      toast.textContent = message;
    }
    this.toastHost.append(toast);
    while (this.toastHost.children.length > TOAST_LIMIT) this.toastHost.firstElementChild.remove();
    toast.qvTimer = setTimeout(() => {
      toast.classList.add('qv-toast-leaving');
      toast.qvLeaveTimer = setTimeout(() => toast.remove(), TOAST_LEAVE_MS);
    }, durationMs);
    return toast;
  }

  dispose() {
    window.removeEventListener('pointerdown', this.onPointerDown);
    setToastPresenter(null);
  }
}
