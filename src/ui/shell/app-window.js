// The window's frame: the header with the menu strip, the workspace (document
// view and right sidebar), the overlay layer, held-key tracking and the frame loop.
import { makeElement } from '../../core/dom.js';
import { KeyboardHandler } from '../../core/keyboard-handler.js';
import { DocumentView } from './document-view.js';
import { OverlayManager } from './overlay-manager.js';

export class AppWindow {
  constructor(root = document.body) {
    this.root = root;
    this.keyboard = new KeyboardHandler().attach(window);
    this.el = makeElement('div', 'qv-app');
    this.header = makeElement('header', 'qv-header');
    this.menuHost = makeElement('div', 'qv-menu-host');
    this.header.append(this.menuHost);
    this.workspace = makeElement('div', 'qv-workspace');
    this.documentView = new DocumentView();
    this.workspace.append(this.documentView.el);
    this.el.append(this.header, this.workspace);
    root.prepend(this.el);
    this.overlays = new OverlayManager(root);
    this.pointerDown = false;
    window.addEventListener('pointerdown', () => (this.pointerDown = true), true);
    window.addEventListener('pointerup', () => (this.pointerDown = false), true);
    window.addEventListener('pointercancel', () => (this.pointerDown = false), true);
    this.frame = null;
  }

  // onFrame runs once per animation frame until stop.
  startFrameLoop(onFrame) {
    const tick = () => {
      this.frame = requestAnimationFrame(tick);
      onFrame();
    };
    this.frame = requestAnimationFrame(tick);
  }

  stopFrameLoop() {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }
}
