// The settings store's interface: JSON key-value stores kept as files in the
// application data folder.
(() => {
  const bridge = window.__QUILLAVENT__;
  if (!bridge) return;
  const call = (op, args) => bridge.core.invoke(`plugin:store|${op}`, args || {});
  class Store {
    constructor(path) {
      this.path = path;
    }
    get(key) { return call('get', { path: this.path, key }); }
    set(key, value) { return call('set', { path: this.path, key, value: value === undefined ? null : value }); }
    has(key) { return call('has', { path: this.path, key }); }
    delete(key) { return call('delete', { path: this.path, key }); }
    clear() { return call('clear', { path: this.path }); }
    reset() { return call('reset', { path: this.path }); }
    keys() { return call('keys', { path: this.path }); }
    values() { return call('values', { path: this.path }); }
    entries() { return call('entries', { path: this.path }); }
    length() { return call('length', { path: this.path }); }
    reload() { return call('reload', { path: this.path }); }
    save() { return call('save', { path: this.path }); }
  }
  bridge.store = {
    Store,
    // A store whose file could not be read as JSON starts empty; its old file
    // was kept aside, at `setAside` (told once, on the first load after).
    load: async (path, options = {}) => {
      const answer = await call('load', { path, autoSave: options.autoSave !== false });
      const store = new Store(path);
      store.setAside = typeof answer?.setAside === 'string' ? answer.setAside : null;
      return store;
    },
    getStore: async (path) => ((await call('get_store', { path })) ? new Store(path) : null),
  };
})();
