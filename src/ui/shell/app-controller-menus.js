// The controller's menu group: the menu strip, the menu tree it rebuilds, and
// the native menu it keeps current. The menu modules provide the "menus"
// service; without it these hooks have nothing to refresh.
import { AppController } from './app-controller.js';
import { services } from './app-extensions.js';

export const NATIVE_MENU_REFRESH_DEBOUNCE_MS = 400;
const refreshTimers = new WeakMap();

Object.assign(AppController.prototype, {
  menuOptions() {
    return {
      getMenuData: () => services.menus.MenuBar.data,
      getCurrentDoc: () => this.getCurrentDoc(),
      getAppData: () => this.appData,
    };
  },

  installMenus() {
    const menus = services.menus;
    if (!menus) return;
    this.menuBar = new menus.MenuBar();
    this.menuBar.parent = this;
    this.appWindow.menuHost.append(this.menuBar.el);
    menus.installNativeMenuActionBridge({ getMenuData: () => menus.MenuBar.data, dispatchTarget: this });
    Promise.resolve(menus.installNativeMenuFromMenuBarData({ ...this.menuOptions(), onHtmlMenuBarHidden: () => this.layout() }))
      .catch((err) => console.error('quillavent: native menu install failed', err));
  },

  rebuildMenuBarData() {
    const menus = services.menus;
    if (menus) menus.MenuBar.data = menus.createMenuBarData(() => this.rightSidebar.getRows());
  },

  refreshNativeMenuBar() {
    const menus = services.menus;
    if (!menus) return Promise.resolve();
    return Promise.resolve()
      .then(() => menus.refreshNativeMenuFromMenuBarData(this.menuOptions()))
      .catch((err) => console.error('quillavent: native menu refresh failed', err));
  },

  // Each call restarts the wait, so a burst of changes sends one refresh.
  scheduleNativeMenuBarRefresh() {
    clearTimeout(refreshTimers.get(this));
    refreshTimers.set(this, setTimeout(() => {
      refreshTimers.delete(this);
      this.refreshNativeMenuBar();
    }, NATIVE_MENU_REFRESH_DEBOUNCE_MS));
  },

  // The frame pass: a document whose state changed refreshes the native menu
  // once the changes stop (gestures change it many times a second).
  noteDocumentStateChange(doc) {
    if (!doc?.stateChanged) return;
    doc.stateChanged = false;
    this.scheduleNativeMenuBarRefresh();
  },

  refreshRecentFilesUi() {
    this.rebuildMenuBarData();
    if (Array.isArray(this.menuBar?.menuDropdowns)) this.menuBar.menuDropdowns.length = 0;
    this.documentView.refreshRecent();
    this.refreshNativeMenuBar();
  },

  // The tab that becomes current (none when the last one closed).
  selectDocument(index) {
    this.activeDocumentIndex = index >= 0 && index < this.documents.length ? index : -1;
    this.documentView.setHomeVisible(this.documents.length === 0);
    this.menuBar?.setMenuContext(this.getCurrentDoc(), this.appData);
    this.refreshNativeMenuBar();
  },
});
