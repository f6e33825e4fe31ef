// The front end's settings in the shell's "settings.json" store, which the host
// shares for its remembered folders. Values are read once at launch and kept
// here; every change is written through at once, so nothing waits for exit.
import { loadHostStore } from './native-host.js';

export const SETTINGS_FILE = 'settings.json';

export class SettingsStore {
  #host;
  #values = new Map();

  constructor(hostStore = null) {
    this.#host = hostStore;
  }

  // Without the host the settings live for this page only.
  static async open(name = SETTINGS_FILE) {
    const store = new SettingsStore(await loadHostStore(name));
    await store.reload();
    return store;
  }

  get persistent() {
    return this.#host !== null;
  }

  // Where the host kept a settings file it could not read, when it did so at
  // this load: the settings start from their defaults and the user is told.
  get setAside() {
    return typeof this.#host?.setAside === 'string' ? this.#host.setAside : null;
  }

  async reload() {
    if (!this.#host) return;
    const entries = await this.#host.entries();
    this.#values = new Map(Array.isArray(entries) ? entries.filter((e) => Array.isArray(e) && e.length === 2) : []);
  }

  has(key) {
    return this.#values.has(key);
  }

  get(key, fallback = undefined) {
    return this.#values.has(key) ? structuredClone(this.#values.get(key)) : fallback;
  }

  async set(key, value) {
    const copy = value === undefined ? null : structuredClone(value);
    this.#values.set(key, copy);
    if (this.#host) await this.#host.set(key, copy);
  }
}
