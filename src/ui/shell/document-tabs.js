// The tab strip: one tab per open document, the current one marked; a click
// makes a document current, the cross closes it. The current document's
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
    this.strip.replaceChildren(...docs.map((doc, i) => this.#tab(doc, i, i === active)));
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
