// The application controller: the root of the widget tree, owner of appData,
// the open documents and the tool registry. Events that bubble up to it are
// routed: a uiDispatch to the handler of its command, a documentAction to the
// tool or tracker whose id is its routing channel, a historyGrouped action to
// the action recorder. Its launch, menu and command groups live in companion
// modules that install their methods here.
import { AppEvent, EventEmitter, EventType } from '../../core/events.js';
import { get as t } from '../../core/i18n/locale.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { createAppData } from '../config/app-data.js';
import { PopupTypes } from '../config/popup-types.js';
import { applyTheme } from '../config/theme-config.js';
import { createCoreDialogCatalog } from '../dialogs/core-dialog-catalog.js';
import { DialogHost } from '../dialogs/dialog-host.js';
import { RightSidebar } from '../layout/right-sidebar.js';
import { AppWindow } from './app-window.js';
import { launchSteps, panelFactories, routingTargetFactories, services, uiCommandHandlers } from './app-extensions.js';
import { installCommandPaletteDom } from './command-palette.js';

// Per controller, the commands already said to be performed by nothing.
const unhandledSeen = new WeakMap();

export class AppController extends EventEmitter {
  #frameEvent = new AppEvent(EventType.animationFrame, false);

  // launchReads: what startLaunchReads asked the host for; the deferred
  // start-up asks itself when there is none.
  constructor({ root = document.body, launchPayload = null, launchReads = null } = {}) {
    super();
    this.parent = null;
    this.launchPayload = launchPayload;
    this.launchReads = launchReads;
    this.documents = [];
    this.activeDocumentIndex = -1;
    this.settings = null;
    this.menuBar = null;
    this.interfaceBuilt = false;

    this.appWindow = new AppWindow(root);
    this.keyboard = this.appWindow.keyboard;
    this.documentView = this.appWindow.documentView;
    this.documentView.parent = this;
    this.overlayManager = this.appWindow.overlays;
    this.appWindow.startFrameLoop(() => this.onFrame());

    this.onWindowMessage = (e) => this.handleHostWindowMessage(e);
    window.addEventListener('message', this.onWindowMessage);

    this.toolRegistry = new Map();
    for (const [channel, create] of routingTargetFactories) this.toolRegistry.set(channel, create(this));

    this.appData = createAppData();
    this.runLaunchSteps('construct');

    this.rightSidebar = new RightSidebar({
      appData: this.appData,
      panelFor: (panelId) => panelFactories.get(panelId)?.(this) ?? null,
      onOpenPanelsChanged: () => this.onOpenPanelsChanged(),
    });
    this.rightSidebar.parent = this;
    this.appWindow.workspace.append(this.rightSidebar.el);
    this.dialogHost = new DialogHost(root, { getCurrentDoc: () => this.getCurrentDoc(), parent: this });
    this.dialogs = createCoreDialogCatalog({ controller: this });
    this.commandPalette = installCommandPaletteDom({
      getMenuData: () => services.menus?.MenuBar?.data ?? [],
      getDoc: () => this.getCurrentDoc(),
      getAppData: () => this.appData,
      dispatchTarget: this,
      overlays: this.overlayManager,
    });
    this.commandPalette.parent = this;
    applyTheme(this.appData.theme);

    this.installMenus();

    this.onKeyDown = (e) => this.handleKeyDown(e);
    window.addEventListener('keydown', this.onKeyDown);

    // Deferred past the constructor, not past a frame: when the launch reads
    // have their answers, the interface is built before anything is drawn.
    queueMicrotask(() => this.runDeferredStartup());
  }

  getCurrentDoc() {
    return this.documents[this.activeDocumentIndex] ?? null;
  }

  dispatch(evt) {
    super.dispatch(evt);
    if (evt.type === EventType.uiDispatch) this.runUiCommand(evt);
    else if (evt.type === EventType.documentAction) this.routeDocumentAction(evt);
    else if (evt.type === EventType.historyGrouped) this.recordGroupedAction(evt);
  }

  dispatchUiCommand(dispatchKind, fields = {}) {
    const evt = new AppEvent(EventType.uiDispatch, true);
    evt.data = { dispatchKind, ...fields };
    this.dispatch(evt);
  }

  runUiCommand(evt) {
    const kind = evt.data?.dispatchKind;
    const handler = uiCommandHandlers.get(kind);
    if (!handler) return this.logUnhandled(EventType.uiDispatch, kind, evt);
    const failed = (err) => console.error(`Quillavent: ${kind} failed`, err);
    try {
      const result = handler(this, evt);
      if (result && typeof result.then === 'function') result.then(null, failed);
    } catch (err) {
      failed(err);
    }
  }

  // A modal dialog (an adjustment previewing on the layer, say) and a change
  // under way in the current document (a stroke) own the pixels until they
  // end; every other road that changes a document (menus, keys, the native
  // menu, played actions, painting, switching tabs) asks here first. The dialog's
  // own events pass: they are how it applies its work. True when the change
  // must not happen; the user has then been told why.
  refuseDocumentChange(evt = null) {
    if (!this.documentsHeld(evt)) return false;
    showToast(t('dialogs.finishCurrentAction'));
    return true;
  }

  documentsHeld(evt = null) {
    const dialog = this.dialogHost.activeDialog();
    if (dialog) {
      for (let w = evt?.target; w; w = w.parent) if (w === dialog) return false;
      return true;
    }
    return !!this.getCurrentDoc()?.history?.changing;
  }

  routeDocumentAction(evt) {
    if (this.refuseDocumentChange(evt)) return;
    const target = this.toolRegistry.get(evt.routingChannel);
    if (!target) return this.logUnhandled(EventType.documentAction, evt.routingChannel, evt);
    if (target.handleInput(evt) === false) this.logUnhandled(EventType.documentAction, `${evt.routingChannel} ${evt.data?.actionKind ?? ''}`.trim(), evt);
  }

  recordGroupedAction(evt) {
    if (this.refuseDocumentChange(evt)) return;
    const recorder = services.actionRecorder;
    if (!recorder) return this.logUnhandled(EventType.historyGrouped, evt.data?.uf, evt);
    recorder.handle(this, evt);
  }

  // What nothing in this editor performs is logged once per kind, and said to
  // the user every time a row is chosen (evt.commandLabel names it), as rows
  // of one kind (the filters, the zoom steps) are commands of their own; a
  // notice already showing is shown again rather than stacked.
  logUnhandled(type, kind, evt = null) {
    const key = `${type}:${kind}`;
    if (!unhandledSeen.has(this)) unhandledSeen.set(this, new Set());
    const seen = unhandledSeen.get(this);
    if (!seen.has(key)) {
      seen.add(key);
      console.warn(`Quillavent: nothing handles ${type} ${kind ?? '(none)'}`);
    }
    const label = evt?.commandLabel;
    if (typeof label !== 'string' || label === '') return;
    showToast(t('commandNotice.notAvailable').replace('VAR0', () => label));
  }

  handleKeyDown(e) {
    if (this.commandPalette.isOpen || e.defaultPrevented) return;
    if (e.key === 'Escape' && this.overlayManager.closeTopPopup()) {
      e.preventDefault();
      return;
    }
    if (this.performShortcut?.(e)) {
      e.preventDefault();
      return;
    }
    if (this.dialogHost.handleKey(e)) e.preventDefault();
  }

  onFrame() {
    const doc = this.getCurrentDoc();
    this.noteDocumentStateChange(doc);
    if (doc?.dirtyRect && typeof doc.composite === 'function') doc.composite();
    // The views draw what the composite changed.
    this.emit(this.#frameEvent);
    if (!this.appWindow.pointerDown) this.rightSidebar.syncPanels(doc);
  }

  // Builds and lays out every widget's texts; again after a language change.
  buildUI() {
    this.documentView.buildUI();
    this.documentView.setHomeVisible(this.documents.length === 0);
    this.rightSidebar.buildUI();
    this.menuBar?.buildUI();
    this.toolOptionStrip?.buildUI();
    this.dialogHost.buildUI();
    this.interfaceBuilt = true;
    this.layout();
  }

  // Views that size themselves to the window hear of it through chromeRepaint.
  layout() {
    super.dispatch(new AppEvent(EventType.chromeRepaint, false));
  }

  // Every panel, open dialog and the menu strip hear of an application-state change.
  updateAllPanels(kind) {
    const doc = this.getCurrentDoc();
    for (const row of this.rightSidebar.panelRegistry) row.panel.onUpdate(doc, kind);
    for (const dialog of this.dialogHost.openDialogs) dialog.onUpdate?.(doc, kind);
    this.menuBar?.onUpdate(this.appData, kind);
  }

  onOpenPanelsChanged() {
    this.saveSetting('openPanels', this.appData.effectRows);
    this.updateAllPanels(PopupTypes.OPEN_PANELS);
    this.refreshNativeMenuBar();
  }

  openFilePaths(paths) {
    const list = (Array.isArray(paths) ? paths : []).filter((p) => typeof p === 'string' && p !== '');
    if (list.length === 0) return;
    const loader = services.fileLoader;
    if (!loader) return this.logUnhandled('open', 'files');
    loader.openPaths(this, list);
  }

  runLaunchSteps(phase) {
    const pending = [];
    for (const step of launchSteps[phase]) {
      try {
        const r = step(this);
        if (r && typeof r.then === 'function') pending.push(r.then(null, (err) => console.error('Quillavent: launch failed', err)));
      } catch (err) {
        console.error('Quillavent: launch failed', err);
      }
    }
    return Promise.all(pending);
  }

  onComplete(payload) {
    this.dispatchUiCommand(UiCommand.postEmbedMessage, { payload: payload === undefined ? 'done' : payload });
  }
}
