// The controller's launch group: the deferred start-up, the settings it reads
// and writes, the launch payload of an embedding environment, and the messages
// the window receives.
import { fill, Locale } from '../../core/i18n/locale.js';
import { listenHost, takePendingOpenFiles } from '../../core/native-host.js';
import { loadRecentFiles, onRecentFilesChanged } from '../../core/recent-files.js';
import { SettingsStore } from '../../core/settings-store.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { PopupTypes } from '../config/popup-types.js';
import { applyTheme, clampThemeIndex } from '../config/theme-config.js';
import { AppController } from './app-controller.js';
import { launchSteps, services } from './app-extensions.js';

export const OPEN_FILES_EVENT = 'quillavent:open-files';
export const STARTUP_DONE_MARK = 'qv:deferred-startup-done';
const LANGUAGE_MIRROR_KEY = 'qv.language';

// The window above ours when the editor runs inside a frame.
export function embeddingParent() {
  try {
    return window.parent && window.parent !== window ? window.parent : null;
  } catch {
    return null;
  }
}

// Messages go to the embedder's own origin when the page can name it.
export function embeddingParentOrigin() {
  const origin = typeof location !== 'undefined' ? location.ancestorOrigins?.[0] : undefined;
  return origin && origin !== 'null' ? origin : '*';
}

const SETTINGS_RESET_NOTICE_MS = 12000;

// The path stands as it is: a file name is never looked up as a locale key.
export const settingsResetNotice = (keptAs) => fill('settingsReset.notice', keptAs);

const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);
const isFlag = (v) => typeof v === 'boolean';

// The page's language attribute, and the copy the next boot reads before the
// settings arrive.
export function adoptLanguage(code) {
  document.documentElement.lang = code;
  try {
    window.localStorage.setItem(LANGUAGE_MIRROR_KEY, code);
  } catch {
    // Only the first frame's language depends on it.
  }
}

// Paths the host announces, and those it kept from the command line, wait
// here in the order they came until the controller opens them.
function listenForOpenFiles() {
  const waiting = [];
  let open = null;
  const arrive = (paths) => (open ? open(paths) : waiting.push(paths));
  const listening = listenHost(OPEN_FILES_EVENT, ({ payload }) => arrive(payload));
  // Taken once the listener is in place, so that no announcement falls between.
  const taken = listening.then(async (unlisten) => {
    if (unlisten) arrive(await takePendingOpenFiles());
  });
  for (const p of [listening, taken]) p.catch(() => {});  // reported by the step that awaits them
  return {
    listening,
    taken,
    deliverTo(openPaths) {
      open = openPaths;
      for (const paths of waiting.splice(0)) openPaths(paths);
    },
  };
}

// The host reads of the deferred start-up need nothing of the page but the
// host bridge, so they are asked for as the page starts, while the engine and
// the modules load: the start-up then finds their answers waiting, rather than
// a round trip each (and the frames drawn between) on the way to the interface.
export function startLaunchReads() {
  for (const step of launchSteps.read) {
    try {
      step();
    } catch (err) {
      console.error('Quillavent: launch failed', err);
    }
  }
  const settings = SettingsStore.open();
  settings.catch(() => {});  // reported by the settings step
  return { settings, openFiles: listenForOpenFiles() };
}

Object.assign(AppController.prototype, {
  async runDeferredStartup() {
    const reads = this.launchReads ?? startLaunchReads();
    this.launchReads = null;
    const steps = [
      ['settings', async () => {
        this.settings = await reads.settings;
        await this.applySettings();
      }],
      ['recent files', () => {
        loadRecentFiles(this.settings);
        onRecentFilesChanged(() => this.refreshRecentFilesUi());
      }],
      ['plugins', () => this.runLaunchSteps('plugins')],
      ['launch payload', () => this.launchPayload && this.applyLaunchPayload(this.launchPayload)],
      ['interface', () => {
        this.rebuildMenuBarData();
        this.buildUI();
        this.updateAllPanels(PopupTypes.ALL);
        this.refreshNativeMenuBar();
      }],
      ['lost documents', () => this.reopenLostDocuments()],
      ['open files', async () => {
        this.unlistenOpenFiles = await reads.openFiles.listening;
        reads.openFiles.deliverTo((paths) => this.openFilePaths(paths));
        await reads.openFiles.taken;
      }],
    ];
    // A failed step is reported and the others still run, so the interface comes up.
    for (const [name, step] of steps) {
      try {
        await step();
      } catch (err) {
        console.error('Quillavent: launch failed', name, err);
      }
    }
    if (!this.interfaceBuilt) this.buildUI();
    // Told once the window is up, in the language the settings chose.
    if (this.settings?.setAside) showToast(settingsResetNotice(this.settings.setAside), SETTINGS_RESET_NOTICE_MS);
    performance.mark(STARTUP_DONE_MARK);
    document.documentElement.dataset.qvReady = 'true';
    this.onComplete();
  },

  // Theme, language, open panels and view flags as the settings keep them;
  // anything missing or of the wrong kind keeps its default.
  async applySettings() {
    const s = this.settings;
    const data = this.appData;
    if (s.has('theme')) data.theme = clampThemeIndex(s.get('theme'));
    applyTheme(data.theme);
    const panels = s.get('openPanels');
    if (Array.isArray(panels)) data.effectRows = panels.filter((p) => typeof p === 'number' || typeof p === 'string');
    const view = s.get('view');
    if (view && typeof view === 'object') {
      for (const key of ['extras', 'rulers', 'snapEnabled']) if (isFlag(view[key])) data[key] = view[key];
      if (Array.isArray(view.showToggles)) view.showToggles.forEach((v, i) => i < data.showToggles.length && isFlag(v) && (data.showToggles[i] = v));
      for (const [key, v] of Object.entries(view.prefs ?? {})) if (isFlag(v) && Object.hasOwn(data.prefs, key)) data.prefs[key] = v;
    }
    if (isFlag(s.get('useGpu'))) data.prefs.useGpu = s.get('useGpu');
    const code = s.get('language');
    if (typeof code === 'string' && code !== Locale.getCurrentLanguageCode()) {
      const index = Locale.findLanguageIndex(code);
      if (index >= 0 && (await Locale.setLanguage(index))) adoptLanguage(code);
    }
  },

  // Writes one setting; a store that cannot be written leaves the change for this run.
  saveSetting(key, value) {
    if (!this.settings) return Promise.resolve();
    return this.settings.set(key, value).catch((err) => console.error('Quillavent: failed to save settings', key, err));
  },

  saveViewSettings() {
    const { extras, rulers, snapEnabled, showToggles, prefs } = this.appData;
    const { useGpu, ...viewPrefs } = prefs;
    return this.saveSetting('view', { extras, rulers, snapEnabled, showToggles, prefs: viewPrefs });
  },

  applyLaunchPayload(payload) {
    if (!payload || typeof payload !== 'object') return;
    if (Array.isArray(payload.menus)) {
      this.appData.menuVisibility = payload.menus;
      this.updateAllPanels(PopupTypes.ALL);
    }
    if (payload.environment && typeof payload.environment === 'object') this.applyEnvironmentConfig(payload.environment);
  },

  // Plugins named by the embedding environment join after those found on disk.
  applyEnvironmentConfig(environment) {
    if (Array.isArray(environment?.plugins)) this.rightSidebar.registerRuntimePlugins(environment.plugins);
  },

  // Plugin messages go to the plugin protocol and no further. Bytes (a file to
  // open) and text (a script to run) are taken only from the embedding parent.
  handleHostWindowMessage(e) {
    const plugins = services.plugins;
    if (plugins?.isPluginIpcMessage(e.data)) {
      plugins.handlePluginIpcMessage(this, e.data, e.source);
      return;
    }
    const parent = embeddingParent();
    if (!parent || e.source !== parent) return;
    if (isBytes(e.data)) {
      const loader = services.fileLoader;
      if (!loader) return this.logUnhandled('open', 'embedded file');
      Promise.resolve(loader.openBytes(this, e.data)).then(
        () => this.onComplete(),
        (err) => console.error('Quillavent: the embedded file did not open', err),
      );
    } else if (typeof e.data === 'string') {
      this.dispatchUiCommand(UiCommand.runScriptText, { scriptText: e.data });
    }
  },
});
