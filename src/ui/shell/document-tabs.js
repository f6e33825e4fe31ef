// The tab strip: one tab per open document, the current one marked; a click
// makes a document current, the cross closes it. Tabs that do not fit scroll
// under the wheel and the strip's arrows, which show only while some tabs lie
// beyond an edge; the current tab is kept in view. The current document's
// canvas tab draws into the one view canvas in the canvas host.
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { iconImgHtml } from '../config/icons.js';
import { CanvasTab, createViewCanvas } from '../panels/canvas-tab.js';

export class DocumentTabs {
  #shown = { docs: [], names: [], paths: [], active: -1 };

  // app: the controller (documents, activeDocumentIndex, selectDocument, closeDocument).
  constructor(app, tabStrip, canvasHost) {
    this.app = app;
    this.strip = tabStrip;
    this.canvasHost = canvasHost;
    this.canvasTabs = new Map();
    this.current = null;
    this.viewCanvas = null;
    this.scroller = makeElement('div', 'qv-tab-scroller');
    this.scroller.setAttribute('role', 'tablist');
    this.backArrow = this.#arrow('back', 'ui/chevron-left', -1);
    this.forwardArrow = this.#arrow('forward', 'ui/chevron-right', 1);
    this.strip.replaceChildren(this.backArrow, this.scroller, this.forwardArrow);
    this.strip.addEventListener('wheel', (e) => {
      const delta = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
      if (delta === 0 || !this.#overflowing()) return;
      e.preventDefault();
      this.#scrollTo(this.scroller.scrollLeft + delta);
    }, { passive: false });
    this.scroller.addEventListener('scroll', () => this.#refreshArrows());
    // A narrower window can hide the current tab; a wider one can show all.
    new ResizeObserver(() => {
      this.#revealCurrent();
      this.#refreshArrows();
    }).observe(this.scroller);
  }

  #arrow(which, iconId, direction) {
    const b = makeElement('button', `qv-tab-scroll qv-tab-scroll-${which}`);
    b.type = 'button';
    b.tabIndex = -1;
    b.innerHTML = iconImgHtml(iconId, 14);
    b.addEventListener('click', () => this.#page(direction));
    return b;
  }

  // A page on: the first tab cut at that edge comes wholly into view at the
  // other edge, so no tab is skipped or left cut.
  #page(direction) {
    const { scrollLeft, clientWidth } = this.scroller;
    const tabs = [...this.scroller.children];
    if (direction > 0) {
      const next = tabs.find((tab) => tab.offsetLeft + tab.offsetWidth > scrollLeft + clientWidth + 1);
      if (next) this.#scrollTo(next.offsetLeft);
    } else {
      const previous = tabs.findLast((tab) => tab.offsetLeft < scrollLeft - 1);
      if (previous) this.#scrollTo(previous.offsetLeft + previous.offsetWidth - clientWidth);
    }
  }

  #overflowing() {
    return this.scroller.scrollWidth > this.scroller.clientWidth + 1;
  }

  #scrollTo(left) {
    const max = this.scroller.scrollWidth - this.scroller.clientWidth;
    this.scroller.scrollLeft = Math.max(0, Math.min(max, left));
    this.#refreshArrows();
  }

  #refreshArrows() {
    const overflowing = this.#overflowing();
    this.strip.classList.toggle('qv-tabs-overflow', overflowing);
    const left = this.scroller.scrollLeft;
    this.backArrow.disabled = !overflowing || left <= 0;
    this.forwardArrow.disabled = !overflowing || left >= this.scroller.scrollWidth - this.scroller.clientWidth - 1;
  }

  #revealCurrent() {
    const tab = this.scroller.children[this.#shown.active];
    if (!tab) return;
    const { scrollLeft, clientWidth } = this.scroller;
    if (tab.offsetLeft < scrollLeft) this.#scrollTo(tab.offsetLeft);
    else if (tab.offsetLeft + tab.offsetWidth > scrollLeft + clientWidth) this.#scrollTo(tab.offsetLeft + tab.offsetWidth - clientWidth);
  }

  canvasTabOf(doc) {
    let tab = this.canvasTabs.get(doc);
    if (!tab) this.canvasTabs.set(doc, (tab = new CanvasTab(doc)));
    return tab;
  }

  // Once per frame: the strip follows the controller's documents, and the
  // current canvas tab draws what changed.
  update() {
    const { documents, activeDocumentIndex } = this.app;
    if (this.#changed(documents, activeDocumentIndex)) this.#rebuild(documents, activeDocumentIndex);
    this.current?.update();
  }

  #changed(docs, active) {
    const s = this.#shown;
    return (
      active !== s.active ||
      docs.length !== s.docs.length ||
      docs.some((d, i) => d !== s.docs[i] || d.name !== s.names[i] || d.filePath !== s.paths[i])
    );
  }

  #rebuild(docs, active) {
    this.#shown = { docs: [...docs], names: docs.map((d) => d.name), paths: docs.map((d) => d.filePath), active };
    // The strip keeps its place: emptied for a moment, it would jump to its start.
    const { scrollLeft } = this.scroller;
    this.scroller.replaceChildren(...docs.map((doc, i) => this.#tab(doc, i, i === active)));
    this.scroller.scrollLeft = scrollLeft;
    this.backArrow.title = t('tabs.scrollBack');
    this.forwardArrow.title = t('tabs.scrollForward');
    this.#refreshArrows();
    this.#revealCurrent();
    for (const [doc, tab] of this.canvasTabs) {
      if (!docs.includes(doc)) {
        if (tab === this.current) this.current = null;
        tab.dispose();
        this.canvasTabs.delete(doc);
      }
    }
    const next = docs[active] ? this.canvasTabOf(docs[active]) : null;
    if (next !== this.current) {
      this.current?.detach();
      if (next) next.attach(this.canvasHost, (this.viewCanvas ??= createViewCanvas()));
      this.current = next;
    }
    // With nothing to show, the view canvas leaves, and its backing store with it.
    if (!next && this.viewCanvas) {
      this.viewCanvas.remove();
      this.viewCanvas.width = 0;
      this.viewCanvas.height = 0;
    }
  }

  #tab(doc, index, active) {
    const tab = makeElement('div', active ? 'qv-doc-tab qv-active' : 'qv-doc-tab');
    tab.setAttribute('role', 'tab');
    tab.setAttribute('aria-selected', String(active));
    tab.title = doc.filePath ?? doc.name;
    const label = makeElement('span', 'qv-doc-tab-label');
    label.textContent = doc.name || t('file.untitled');
    const close = makeElement('button', 'qv-doc-tab-close');
    close.type = 'button';
    close.title = t('common.close');
    close.innerHTML = iconImgHtml('ui/close', 12);
    close.addEventListener('click', (e) => {
      e.stopPropagation();
      this.app.closeDocument(index);
    });
    // A dialog previewing on the current document keeps it in view.
    tab.addEventListener('click', () => {
      if (this.app.activeDocumentIndex !== index && !this.app.refuseDocumentChange()) this.app.selectDocument(index);
    });
    tab.append(label, close);
    return tab;
  }
}
