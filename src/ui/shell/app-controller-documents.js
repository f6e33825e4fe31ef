// The controller's document group: the file loader, the tab strip and canvas
// tabs, opening and closing documents, and the commands and host events that
// open files (the Open dialog, the recent list, files dropped on the window).
import { get as t } from '../../core/i18n/locale.js';
import { confirmDialog, listenHost } from '../../core/native-host.js';
import { recordRecentFile } from '../../core/recent-files.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { AppController } from './app-controller.js';
import { provideService, registerLaunchStep, registerUiCommand } from './app-extensions.js';
import { DocumentRecord, lostDocumentsNotice } from './document-record.js';
import { DocumentTabs } from './document-tabs.js';
import { FileLoader } from './file-loader.js';
import { OpenVeil } from './open-veil.js';
import { prepareBrush } from './paint-glue.js';

export const DRAG_DROP_EVENT = 'quillavent://drag-drop';
const LOST_DOCUMENTS_NOTICE_MS = 20000;

Object.assign(AppController.prototype, {
  // A decoded document joins as the current tab; a file from disk joins the
  // recent list. The next frame composites and draws it.
  onDocumentOpened(doc, loadSpec = {}) {
    doc.rebuildLayerTree();
    doc.markDirty();
    this.documents.push(doc);
    this.selectDocument(this.documents.length - 1);
    this.recordDocuments();
    if (loadSpec.path) {
      return recordRecentFile({ name: doc.name, path: loadSpec.path }).catch((err) =>
        console.error('Quillavent: failed to save the recent files', err),
      );
    }
    return undefined;
  },

  // Closes the tab, asking first when the document has unsaved changes, and
  // gives back the document's memory.
  async closeDocument(index) {
    const doc = this.documents[index];
    if (!doc) return false;
    if (doc.modified) {
      const question = t('dialogs.closeModified').replace('VAR0', () => doc.name || t('file.untitled'));
      if (!(await confirmDialog(t('dialogs.closeModifiedTitle'), question).catch(() => false))) return false;
    }
    const at = this.documents.indexOf(doc);
    if (at < 0) return false;
    this.dialogHost.closeDialogsOf(doc);
    this.documents.splice(at, 1);
    this.recordDocuments();
    const active = this.activeDocumentIndex;
    this.selectDocument(active > at || active >= this.documents.length ? active - 1 : active);
    // Its pixels go now, but for any the open documents share.
    doc.release(new Set(this.documents.flatMap((d) => d.pixelBuffers().map((b) => b.buffer))));
    return true;
  },

  // The host keeps the list of open documents for a page that replaces this one.
  recordDocuments() {
    this.documentRecord?.write(this.documents);
  },

  // When the host restarted the page after its web process died: says which
  // documents went with the old page, and opens again those from files.
  async reopenLostDocuments() {
    this.documentRecord = await DocumentRecord.open();
    const lost = await this.documentRecord.takeLost();
    this.recordDocuments();
    const notice = lostDocumentsNotice(lost);
    if (!notice) return;
    showToast(notice, LOST_DOCUMENTS_NOTICE_MS);
    this.openFilePaths(lost.filter((e) => e.path !== null).map((e) => e.path));
  },
});

registerLaunchStep('construct', (app) => {
  const view = app.documentView;
  app.openVeil = new OpenVeil(view.el);
  app.documentTabs = new DocumentTabs(app, view.tabStrip, view.canvasHost);
  app.fileLoader = new FileLoader(app);
  app.on('animationFrame', () => {
    app.documentTabs.update();
    view.brushCursor.refresh();
    prepareBrush(app);
  });
  return listenHost(DRAG_DROP_EVENT, ({ payload }) => app.openFilePaths(payload?.paths)).then((unlisten) => {
    app.unlistenDragDrop = unlisten;
  });
});

provideService('fileLoader', {
  openPaths: (app, paths) => app.fileLoader.openPaths(paths),
  openBytes: (app, bytes) => app.fileLoader.openBytes(bytes),
});

registerUiCommand(UiCommand.pickLocalFiles, (app, evt) => app.fileLoader.pickLocalFiles(evt.data ?? {}));

registerUiCommand(UiCommand.openRecentFile, (app, evt) => {
  const path = evt.data?.filePath;
  if (typeof path !== 'string' || path === '') return undefined;
  return app.fileLoader.openPaths([path]);
});
