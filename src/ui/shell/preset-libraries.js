// The preset libraries in the shell: opened libraries routed by their detected
// format to their kind's store (the "add" of openResourcePresetPopup), the
// question whether to keep a library the user opened, the kept-library store
// and its synchronisation with the host folder, and the launch: defaults, the
// seed libraries and the kept libraries.
import { fill, get as t } from '../../core/i18n/locale.js';
import { confirmDialog, hasHostInvoke } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { getEngine } from '../../core/wasm-engine.js';
import { UiCommand } from '../../core/ui-command.js';
import { confirmUser } from '../../core/user-prompts.js';
import {
  ensureDefaultBrushPresets,
  ensureDefaultCustomShapes,
  ensureDefaultSwatchPresets,
  getSwatchPresetStore,
} from '../config/default-presets.js';
import { PRESET_PARSER_BINDINGS } from '../config/popup-type-parsers.js';
import { PopupTypes } from '../config/popup-types.js';
// Its launch step makes the file loader the seeds install through; importing
// it first puts that step before ours.
import './app-controller-documents.js';
import { registerLaunchStep, registerPopupTypeHandler, registerUiCommand } from './app-extensions.js';
import { FILE_NOTICE_MS, FileProcessor, registerPresetRoute } from './file-loader.js';
import {
  asByteBuffer,
  loadSavedResources,
  loadStartupPresetResources,
  resourceFileName,
  syncSavedResources,
} from './startup-resources.js';

const resources = PopupTypes.presetResources;

export const PRESET_ADD = 'add';
// A structural change of the swatch tree (the tree picker's moves, new
// swatches and deletions).
export const PRESET_TREE_CHANGED = 'mdf';
export const SWATCH_TREE_ROOT = '_all_';
export const SWATCH_TREE_FILE = `${SWATCH_TREE_ROOT}.${resources.SWATCHES.extension}`;
export const KEEP_FAILED_NOTICE_MS = 7000;
const SWATCH_RESTORE_LATEST_MS = 1000;

const isFolder = (node) => Array.isArray(node) && node[1] == null;

function appendAll(list, items) {
  for (const item of items ?? []) list.push(item);
}

// Panels exist once the interface is built; until then the first build shows
// every store as it is.
function refreshKind(app, kind) {
  if (app.interfaceBuilt) app.updateAllPanels(kind);
}

// ---- What one run remembers of the kept-library store: the keep question in
// flight, the launch-time read, the synchronisations in turn, every name the
// map has held (only those may be deleted from the host folder, so files put
// there by hand while the editor runs stay), the bytes last written or read for
// each name, and the kept files that failed to restore at launch.
const runStates = new WeakMap();

function runState(store) {
  let state = runStates.get(store);
  if (!state) {
    state = {
      question: null,
      readDone: Promise.resolve(),
      syncs: Promise.resolve(),
      heldNames: new Set(),
      onDisk: new Map(),
      failedRestores: new Set(),
      refusedKeeps: new Map(),
      libraries: new Map(),
    };
    runStates.set(store, state);
  }
  return state;
}

// The kept files that could not be restored at this launch, for the resource
// manager to offer for removal.
export function failedRestores(store) {
  return runState(store).failedRestores;
}

// The files the host refused to write at the last synchronisation, by name,
// with the host's reason: they stay in the map for this run only.
export function refusedKeeps(store) {
  return runState(store).refusedKeeps;
}

// Removes a kept file from the map; the synchronisation this requests deletes it.
export function removeKeptFile(app, name) {
  const store = app.appData.startupResourceStore;
  if (!store.storedFiles.delete(name)) return false;
  runState(store).failedRestores.delete(name);
  app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.STARTUP_RESOURCES });
  return true;
}

// ---- Routing opened libraries to their kinds.

function loadName(loadSpec) {
  return loadSpec.name || resourceFileName(loadSpec.url ?? loadSpec.path ?? '');
}

export function dispatchAdd(fileLoader, popupType, payload, loadSpec) {
  fileLoader.app.dispatchUiCommand(UiCommand.openResourcePresetPopup, {
    popupType,
    presetAction: PRESET_ADD,
    payload,
    suppressPresetAddedAlert: !!loadSpec.suppressPresetAddedAlert,
  });
}

// A style library feeds two stores, a tool-preset library up to four.
const routeOpeners = {
  [PopupTypes.STYLES](bytes, loadSpec, fileLoader) {
    const bundle = resources.STYLES.parser.parse(bytes, loadName(loadSpec));
    if (bundle.patterns.length > 0) dispatchAdd(fileLoader, PopupTypes.PATTERNS, bundle.patterns, loadSpec);
    dispatchAdd(fileLoader, PopupTypes.STYLES, bundle.layerStyles, loadSpec);
  },
  [PopupTypes.TOOL_PRESETS](bytes, loadSpec, fileLoader) {
    const bundle = resources.TOOL_PRESETS.parser.parse(bytes, loadName(loadSpec));
    dispatchAdd(fileLoader, PopupTypes.BRUSHES, { samples: bundle.samples, patterns: bundle.patterns, list: [] }, loadSpec);
    if (bundle.shapes.length > 0) dispatchAdd(fileLoader, PopupTypes.SHAPES, bundle.shapes, loadSpec);
    if (bundle.layerStyles.length > 0) dispatchAdd(fileLoader, PopupTypes.STYLES, bundle.layerStyles, loadSpec);
    dispatchAdd(fileLoader, PopupTypes.TOOL_PRESETS, bundle.list, loadSpec);
  },
};

// What each library opened in this run added, by the fingerprint of its
// bytes, as [kind, entry] pairs; `collected` gathers them while one library
// opens (its adds run at once, inside the open).
let collected = null;

function storeLists(appData, kind) {
  if (kind === PopupTypes.BRUSHES) {
    const store = appData.brushPresets ?? {};
    return [store.list, store.samples, store.patterns];
  }
  if (kind === PopupTypes.SWATCHES) return [appData.swatchPresets];
  return [appData[resources[kind].storeKey]];
}

const stillHeld = (appData, [kind, entry]) => storeLists(appData, kind).some((list) => Array.isArray(list) && list.includes(entry));

// The same bytes opened again add nothing while what they added is still in
// the stores; a library that adds nothing says so, by name.
function openLibrary(open, bytes, loadSpec, fileLoader) {
  const app = fileLoader.app;
  const libraries = runState(app.appData.startupResourceStore).libraries;
  const fingerprint = getEngine().bytesFingerprint(bytes);
  const earlier = libraries.get(fingerprint);
  let added = [];
  if (!earlier || !earlier.every((pair) => stillHeld(app.appData, pair))) {
    collected = added;
    try {
      open(bytes, loadSpec, fileLoader);
    } finally {
      collected = null;
    }
    libraries.set(fingerprint, added);
  }
  if (added.length === 0 && !loadSpec.suppressPresetAddedAlert) showToast(fill('history.nothingNew', loadName(loadSpec)));
}

for (const { kind } of PRESET_PARSER_BINDINGS) {
  const open =
    routeOpeners[kind] ??
    ((bytes, loadSpec, fileLoader) =>
      dispatchAdd(fileLoader, kind, resources[kind].parser.parse(bytes, loadName(loadSpec)), loadSpec));
  // Tool-preset libraries are never offered for keeping.
  registerPresetRoute(resources[kind].extension, {
    keepable: kind !== PopupTypes.TOOL_PRESETS,
    open: (bytes, loadSpec, fileLoader) => openLibrary(open, bytes, loadSpec, fileLoader),
  });
}

// ---- The "add" of each kind; each answers the entries it added.

const storeAdders = {
  [PopupTypes.BRUSHES](appData, payload) {
    const store = appData.brushPresets;
    store.samples ??= [];
    store.patterns ??= [];
    store.list ??= [];
    appendAll(store.samples, payload?.samples);
    appendAll(store.patterns, payload?.patterns);
    appendAll(store.list, payload?.list);
    // Cleans the list and picks an active brush; an empty list gets the defaults back.
    ensureDefaultBrushPresets(store);
    // Entries the cleaning took out were not added.
    const listed = new Set(store.list);
    return [...(payload?.samples ?? []), ...(payload?.patterns ?? []), ...(payload?.list ?? []).filter((e) => listed.has(e))];
  },
  [PopupTypes.SWATCHES](appData, payload) {
    const store = getSwatchPresetStore(appData);
    let roots = Array.isArray(payload) ? payload : [];
    if (isFolder(roots[0]) && roots[0][0] === SWATCH_TREE_ROOT) roots = roots[0][2] ?? [];
    const names = new Set(store.map((node) => node?.[0]));
    const added = [];
    for (const root of roots) {
      if (names.has(root?.[0])) continue;
      names.add(root?.[0]);
      store.push(root);
      added.push(root);
    }
    ensureDefaultSwatchPresets(store);
    return added;
  },
};

function addToStore(app, kind, data) {
  const adder = storeAdders[kind];
  let added;
  if (adder) {
    added = adder(app.appData, data.payload);
  } else {
    const key = resources[kind].storeKey;
    if (!Array.isArray(app.appData[key])) app.appData[key] = [];
    added = Array.isArray(data.payload) ? data.payload : [];
    appendAll(app.appData[key], added);
  }
  collected?.push(...added.map((entry) => [kind, entry]));
  if (added.length > 0 && !data.suppressPresetAddedAlert) showToast(`${t(resources[kind].labelKey)} ${t('history.added')}.`);
  refreshKind(app, kind);
}

// The whole swatch tree goes into the map as one file; it reaches the host
// with the next synchronisation. A tree that cannot be written keeps the file
// it had.
function storeSwatchTree(app) {
  const store = getSwatchPresetStore(app.appData);
  ensureDefaultSwatchPresets(store);
  try {
    const kept = app.appData.startupResourceStore;
    kept.storedFiles.set(SWATCH_TREE_FILE, asByteBuffer(resources.SWATCHES.parser.serializeTree(store)));
    runState(kept).heldNames.add(SWATCH_TREE_FILE);
    app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.STARTUP_RESOURCES });
  } catch (err) {
    console.warn('Quillavent: the swatch tree could not be written', err);
  }
  refreshKind(app, PopupTypes.SWATCHES);
}

for (const { kind } of PRESET_PARSER_BINDINGS) {
  registerPopupTypeHandler(kind, (app, data) => {
    if (data?.presetAction === PRESET_ADD) return addToStore(app, kind, data);
    if (data?.presetAction === PRESET_TREE_CHANGED && kind === PopupTypes.SWATCHES) return storeSwatchTree(app);
    return refreshKind(app, kind);
  });
}

// ---- Keeping a library the user opened.

// Under the host the page's own confirm can never answer yes, so the question
// goes to the host's dialog; a plain page asks its synchronous confirm.
function askKeep(name) {
  const question = fill('dialogs.resourceManager.keepOnStartup', name);
  if (!hasHostInvoke()) return Promise.resolve(confirmUser(question));
  return confirmDialog(t('file.resourceManager'), question).then(
    (answer) => answer === true,
    (err) => {
      console.error('Quillavent: the keep question failed', err);
      return false;
    },
  );
}

// Asked once a run; libraries opened while the question is open wait for its answer.
function keepAnswer(store, name) {
  const state = runState(store);
  if (!store.hasPromptedPersist) {
    store.hasPromptedPersist = true;
    state.question = askKeep(name).then((answer) => {
      store.persistConfirmed = answer;
      return answer;
    });
  }
  return state.question ?? Promise.resolve(store.persistConfirmed);
}

registerUiCommand(UiCommand.confirmPersistStartupResource, async (app, evt) => {
  const { fileByteBuffer, storageEntryName: name, forcePersistWithoutPrompt } = evt.data ?? {};
  if (typeof name !== 'string' || name === '' || fileByteBuffer == null) return false;
  const store = app.appData.startupResourceStore;
  if (!forcePersistWithoutPrompt && !(await keepAnswer(store, name))) return false;
  store.storedFiles.set(name, asByteBuffer(fileByteBuffer));
  runState(store).heldNames.add(name);
  app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.STARTUP_RESOURCES });
  return true;
});

// ---- Synchronisation: one at a time, and none before the launch-time read
// has replaced the map (until then the map lacks the files on disk).
function synchronise(app) {
  const store = app.appData.startupResourceStore;
  const state = runState(store);
  const run = state.syncs.then(async () => {
    await state.readDone;
    for (const name of store.storedFiles.keys()) state.heldNames.add(name);
    const refused = new Map();
    await syncSavedResources(
      store.storedFiles,
      (name, reason) => {
        refused.set(name, reason);
        showToast(`Could not save ${name}`, KEEP_FAILED_NOTICE_MS);
      },
      { mayDelete: (name) => state.heldNames.has(name), onDisk: state.onDisk },
    );
    state.refusedKeeps = refused;
    refreshKind(app, PopupTypes.STARTUP_RESOURCES);
  });
  state.syncs = run.catch((err) => console.error('Quillavent: failed to synchronise saved resources', err));
  return state.syncs;
}

registerPopupTypeHandler(PopupTypes.STARTUP_RESOURCES, (app) => synchronise(app));

// ---- Launch.

export function restoreSwatchTree(app, bytes) {
  const appData = app.appData;
  try {
    let roots = resources.SWATCHES.parser.parse(new Uint8Array(bytes), SWATCH_TREE_FILE);
    // A tree of several top-level nodes comes back wrapped in one folder named for the file.
    if (roots.length === 1 && isFolder(roots[0]) && roots[0][0] === SWATCH_TREE_ROOT) roots = roots[0][2];
    if (roots.length > 0) appData.swatchPresets = roots;
  } catch (err) {
    console.error('Quillavent: failed to restore the kept swatches', err);
  }
  ensureDefaultSwatchPresets(getSwatchPresetStore(appData));
  refreshKind(app, PopupTypes.SWATCHES);
}

function whenIdle(task, latestMs) {
  if (typeof requestIdleCallback === 'function') {
    requestIdleCallback(task, { timeout: latestMs });
    return;
  }
  // The web view has no idle callbacks: after the next frame is drawn, or at
  // the latest (a hidden window draws no frames).
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    clearTimeout(latest);
    task();
  };
  const latest = setTimeout(once, latestMs);
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(once, 0));
}

// A kept file that no longer opens is told once by name, with where to remove it.
async function restoreKeptLibraries(app, files) {
  const failed = runState(app.appData.startupResourceStore).failedRestores;
  for (const [name, bytes] of files) {
    if (name === SWATCH_TREE_FILE) whenIdle(() => restoreSwatchTree(app, bytes), SWATCH_RESTORE_LATEST_MS);
    else if (name.endsWith('.jsx')) continue;  // scripts: the script dialog lists them
    else {
      const spec = { url: name, name, suppressPresetAddedAlert: true, quietFailure: true };
      if (await FileProcessor.processLoadedBytes(spec, bytes, app.fileLoader)) continue;
      failed.add(name);
      showToast(fill('resourceManager.restoreFailed', name), FILE_NOTICE_MS);
      refreshKind(app, PopupTypes.STARTUP_RESOURCES);
    }
  }
}

// The read result replaces the map; what was kept while the read ran stays in it.
function readKeptLibraries(app) {
  const store = app.appData.startupResourceStore;
  const state = runState(store);
  const read = loadSavedResources().then((files) => {
    for (const [name, bytes] of files) state.onDisk.set(name, bytes);
    const merged = new Map(files);
    for (const [name, bytes] of store.storedFiles) merged.set(name, bytes);
    store.storedFiles = merged;
    for (const name of merged.keys()) state.heldNames.add(name);
    return files;
  });
  state.readDone = read.then(
    () => {},
    () => {},
  );
  return read.then((files) => restoreKeptLibraries(app, files));
}

// Kept libraries and seeds arrive independently; neither waits for the other.
export function startPresetLibraries(app) {
  const appData = app.appData;
  const kept = readKeptLibraries(app);
  ensureDefaultBrushPresets(appData.brushPresets);
  ensureDefaultSwatchPresets(getSwatchPresetStore(appData));
  ensureDefaultCustomShapes(appData);
  const seeds = loadStartupPresetResources(app.fileLoader);
  return Promise.all([kept, seeds]);
}

registerLaunchStep('construct', startPresetLibraries);
