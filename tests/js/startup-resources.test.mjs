// Seed and kept preset libraries: the codec bindings, the built-in defaults,
// routing opened libraries to their stores, the keep question, the
// synchronisation with the host's resource folder and the launch. The host is
// a stand-in folder here (a node test cannot reach the real one); the seed
// libraries are the ones the build generated.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Locale } from '../../src/core/i18n/locale.js';
import { Rect } from '../../src/core/rect.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { UiCommand } from '../../src/core/ui-command.js';
import { ColorLookupParser } from '../../src/features/adjustments/color-lookup-file.js';
import { BrushFileCodec } from '../../src/features/brush/brush-file.js';
import { GradientFile } from '../../src/features/gradient/gradient-file.js';
import { ContourParser } from '../../src/features/layer-styles/contour-file.js';
import { StyleParser } from '../../src/features/layer-styles/style-file.js';
import { PatternFile } from '../../src/features/pattern/pattern-file.js';
import { ActionParser } from '../../src/features/scripting/action-file.js';
import { ShapeFile } from '../../src/features/shape/shape-file.js';
import { SwatchFile } from '../../src/features/swatch/swatch-file.js';
import { ToolPresetParser } from '../../src/features/tool-preset/tool-preset-file.js';
import { createAppData } from '../../src/ui/config/app-data.js';
import {
  DEFAULT_ROUND_BRUSH_SPECS,
  DEFAULT_SWATCH_COLOR_SPECS,
  ensureDefaultBrushPresets,
  ensureDefaultCustomShapes,
  ensureDefaultSwatchPresets,
  getSwatchPresetStore,
} from '../../src/ui/config/default-presets.js';
import { installPresetResourceParsers, PRESET_PARSER_BINDINGS } from '../../src/ui/config/popup-type-parsers.js';
import { PopupTypes } from '../../src/ui/config/popup-types.js';
import { FileProcessor } from '../../src/ui/shell/file-loader.js';
import { fontRegistryOf } from '../../src/features/text/font-registry.js';
import '../../src/ui/shell/font-files.js';
import { failedRestores, removeKeptFile, restoreSwatchTree, startPresetLibraries } from '../../src/ui/shell/preset-libraries.js';
import '../../src/ui/shell/shell-commands.js';
import {
  deleteSavedResource,
  fetchStartupResource,
  listSavedResources,
  loadSavedResources,
  loadStartupPresetResources,
  resourceFileName,
  saveResource,
  STARTUP_PRESET_FILES,
  syncSavedResources,
} from '../../src/ui/shell/startup-resources.js';
import { engineForTests } from './helpers/engine.mjs';
import { fakeShellApp } from './helpers/shell-app.mjs';
import { englishTable } from './helpers/menus.mjs';

await engineForTests();
Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } });

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webFile = (p) => new Uint8Array(fs.readFileSync(path.join(root, 'src', p)));
const fontFile = (name) => new Uint8Array(fs.readFileSync(path.join(root, 'tests/data/fonts', name)));
const halfOf = (bytes) => bytes.subarray(0, Math.floor(bytes.length / 2));
const FAILED = 'An error occurred while processing this file.';
const bytesOf = (buffer) => [...new Uint8Array(buffer)];
const text = (v) => ({ t: 'TEXT', v });
const checker = { name: 'Checker', id: 'c-1', pixelData: [new Uint8Array([0, 0, 0, 255, 9, 9, 9, 255]), new Rect(0, 0, 2, 1)] };
const style = { styleInfo: { classID: 'null', Nm: text('Plain') }, styleEffects: { classID: 'null' } };

let toasts;
let logged;
const realConsole = { warn: console.warn, error: console.error };
beforeEach(() => {
  toasts = [];
  logged = [];
  setToastPresenter((message, ms) => toasts.push([message, ms]));
  console.warn = console.error = (...args) => logged.push(args.map(String).join(' '));
});
afterEach(() => {
  setToastPresenter(null);
  Object.assign(console, realConsole);
  delete globalThis.window;
});

const fakeApp = fakeShellApp;

const open = (app, name, bytes, spec = {}) =>
  FileProcessor.processLoadedBytes({ name, userFile: true, ...spec }, bytes, app.fileLoader);

// The host's resource folder as a map from name to bytes, with the commands
// the kept-library store uses. `refuse` lists names the host rejects; `failList`
// makes the listing fail; `confirm` answers the keep question.
function fakeHost({ files = {}, refuse = [], failList = false, confirm = () => true } = {}) {
  const folder = new Map(Object.entries(files).map(([k, v]) => [k, Uint8Array.from(v)]));
  const calls = [];
  const dir = '/home/u/.local/share/app.quillavent/resources/';
  globalThis.window = {
    __QUILLAVENT__: {
      core: {
        async invoke(command, args, options) {
          calls.push([command, args?.name ?? args?.path ?? options?.headers?.['X-Quillavent-Path'] ?? null]);
          switch (command) {
            case 'list_user_resources':
              if (failList) throw 'Permission denied (os error 13)';
              return [...folder].sort(([a], [b]) => (a < b ? -1 : 1)).map(([name, b]) => ({ name, path: dir + name, size: b.length }));
            case 'user_resource_path':
              if (refuse.includes(args.name)) throw `invalid resource name "${args.name}"`;
              return dir + args.name;
            case 'save_file':
              folder.set(decodeURIComponent(options.headers['X-Quillavent-Path']).slice(dir.length), Uint8Array.from(args));
              return null;
            case 'read_file_raw':
              if (!folder.has(args.path.slice(dir.length))) throw 'No such file or directory (os error 2)';
              return folder.get(args.path.slice(dir.length));
            case 'delete_user_resource':
              folder.delete(args.name);
              return null;
            case 'confirm_dialog':
              return confirm(args);
            default:
              throw `unknown command ${command}`;
          }
        },
      },
    },
  };
  const count = (command) => calls.filter(([c]) => c === command).length;
  return { folder, calls, count };
}

describe('preset kinds and their codecs', () => {
  test('each kind binds its codec and store, in order, beside its file metadata', () => {
    const table = [
      ['BRUSHES', 'abr', 'brushes.abr', BrushFileCodec, 'brushPresets', 'panels.brush'],
      ['GRADIENTS', 'grd', 'gradients.grd', GradientFile, 'gradientPresets', 'properties.gradient'],
      ['CONTOURS', 'shc', 'contours.shc', ContourParser, 'contourPresets', 'properties.contour'],
      ['STYLES', 'asl', 'styles.asl', StyleParser, 'stylePresets', 'properties.style'],
      ['PATTERNS', 'pat', 'patterns.pat', PatternFile, 'patternPresets', 'properties.pattern'],
      ['SHAPES', 'csh', 'shapes.csh', ShapeFile, 'customShapePresets', 'properties.shapes'],
      ['SWATCHES', 'aco', 'swatches.aco', SwatchFile, 'swatchPresets', 'panels.swatches'],
      ['ACTIONS', 'atn', 'actions.atn', ActionParser, 'actionSets', 'panels.actions'],
      ['TOOL_PRESETS', 'tpl', 'tpresets.tpl', ToolPresetParser, 'toolPresets', 'panels.toolPresets'],
      ['COLOR_PROFILES', 'icc', 'profiles.icc', ColorLookupParser, 'colorProfilePresets', 'ICCs'],
    ];
    assert.deepEqual(PRESET_PARSER_BINDINGS.map((b) => b.kind), table.map((row) => row[0]));
    const appData = createAppData();
    for (const [kind, extension, exportName, codec, storeKey, labelKey] of table) {
      const entry = PopupTypes.presetResources[kind];
      assert.deepEqual([`${entry.bundleName}.${entry.extension}`, entry.parser, entry.storeKey, entry.labelKey],
        [exportName, codec, storeKey, labelKey], kind);
      assert.equal(entry.extension, extension);
      assert.ok(Object.hasOwn(appData, storeKey), storeKey);
      assert.equal(typeof codec.parse, 'function');
      assert.equal(typeof codec.serialize, 'function');
      assert.equal(typeof codec.setName, kind === 'ACTIONS' ? 'undefined' : 'function', kind);
    }
    assert.equal(Object.values(PopupTypes.presetResources).filter((e) => e.tree).map((e) => e.thumbSize).join(), '22');
  });

  test('installing into another table fills only the kinds it holds', () => {
    const other = { GRADIENTS: { extension: 'grd' }, FONTS: { extension: 'otf' } };
    installPresetResourceParsers(other);
    assert.equal(other.GRADIENTS.parser, GradientFile);
    assert.deepEqual(other.FONTS, { extension: 'otf' });
  });
});

describe('built-in defaults', () => {
  test('five round brushes, inserted only into an empty list, the first made active as a copy', () => {
    assert.deepEqual(DEFAULT_ROUND_BRUSH_SPECS.map((r) => [r.name, r.diameter, r.hardness]), [
      ['Soft Round', 15, 0], ['Hard Round', 15, 100], ['Medium Round', 30, 50], ['Large Soft', 60, 25], ['Small Hard', 5, 100],
    ]);
    const store = { list: [], samples: [], patterns: [], activeBrushPreset: null };
    assert.equal(ensureDefaultBrushPresets(store), true);
    assert.deepEqual(store.list.map(({ t, v }) => [t, v.Nm.v, v.Brsh.v.diameter.v.val, v.Brsh.v.Hrdn.v.val]),
      DEFAULT_ROUND_BRUSH_SPECS.map((r) => ['Objc', r.name, r.diameter, r.hardness]));
    assert.deepEqual(store.activeBrushPreset, store.list[0].v);
    assert.notEqual(store.activeBrushPreset, store.list[0].v);
    assert.equal(ensureDefaultBrushPresets(store), false);
    assert.equal(store.list.length, 5);
    assert.equal(ensureDefaultBrushPresets(null), false);
  });

  test('the "Default" swatch folder of 24 colours goes in front once', () => {
    assert.equal(DEFAULT_SWATCH_COLOR_SPECS.length, 24);
    assert.deepEqual(DEFAULT_SWATCH_COLOR_SPECS[19], [0x8b4513, 'Brown']);
    const appData = {};
    const store = getSwatchPresetStore(appData);
    assert.equal(store, appData.swatchPresets);
    assert.deepEqual(getSwatchPresetStore(undefined), []);
    store.push(['Mine', null, [], true, 'id-1']);
    assert.equal(ensureDefaultSwatchPresets(store), true);
    assert.equal(ensureDefaultSwatchPresets(store), false);
    assert.deepEqual(store.map((n) => n[0]), ['Default', 'Mine']);
    const [name, colour, children, expanded] = store[0];
    assert.deepEqual([name, colour, expanded, children.length], ['Default', null, true, 24]);
    assert.deepEqual(children[19], ['Brown', { h: 0x8b, l: 0x45, O: 0x13, name: 'Brown' }, null]);
  });

  test('the custom shapes start with the one built-in shape', () => {
    const appData = createAppData();
    assert.equal(ensureDefaultCustomShapes(appData), true);
    assert.equal(ensureDefaultCustomShapes(appData), false);
    assert.equal(appData.customShapePresets.length, 1);
    assert.ok(appData.customShapePresets[0].boundsRect instanceof Rect);
    assert.ok(appData.customShapePresets[0].pathRecords.length > 3);
  });
});

// A tool-preset library with every chunk the reader knows: the writer makes
// patterns, samples and presets; a shape chunk and a style chunk are cut from
// a shape library and a style library.
function fullToolPresetLibrary() {
  const sample = { id: 'tip-1', boundsRect: new Rect(0, 0, 2, 2), channel: new Uint8Array([0, 255, 255, 0]) };
  const base = ToolPresetParser.serialize({ samples: [sample], patterns: [checker], list: [['Round 9', { classID: 'PbTl' }]] });
  const u32 = (v) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
  const chunk = (tag, content) => {
    const padding = (4 - (content.length % 4)) % 4;
    return [...'8BIM', ...tag].map((c) => c.charCodeAt(0)).concat(u32(content.length), content, new Array(padding).fill(0));
  };
  // After the 12-byte header, the label "Star" (a count and 5 code units, padded to 16 bytes).
  const shapeBlock = [...ShapeFile.serialize([{ ...ensureShape(), categoryName: 'Star' }]).subarray(28)];
  const asl = StyleParser.serialize({ layerStyles: [style] });
  const entryLength = new DataView(asl.buffer, asl.byteOffset + 16).getUint32(0);
  const styleEntry = [...asl.subarray(20, 20 + entryLength)];
  return Uint8Array.from([
    ...base,
    ...chunk('tpsh', [...u32(0), ...shapeBlock]),
    ...chunk('tpst', [...u32(0), ...u32(4 + styleEntry.length), ...u32(0), ...styleEntry]),
  ]);
}

function ensureShape() {
  const appData = createAppData();
  ensureDefaultCustomShapes(appData);
  return appData.customShapePresets[0];
}

describe('opened libraries go to their kind’s store', () => {
  test('a brush library appends its presets and samples after what the store holds', async () => {
    const app = fakeApp();
    ensureDefaultBrushPresets(app.appData.brushPresets);
    // The brush schema finds nothing missing or extra in the seed brushes.
    const schemaLines = [];
    const log = console.log;
    console.log = (...args) => schemaLines.push(args.join(' '));
    try {
      await open(app, 'brushes.abr', webFile('resources/startup/brushes.abr'));
      BrushFileCodec.parse(webFile('resources/basic/extra_brushes.abr'));
    } finally {
      console.log = log;
    }
    assert.deepEqual(schemaLines, []);
    const store = app.appData.brushPresets;
    assert.deepEqual(store.list.slice(0, 5).map((e) => e.v.Nm.v), DEFAULT_ROUND_BRUSH_SPECS.map((r) => r.name));
    assert.equal(store.list.length, 5 + 14);
    assert.equal(store.samples.length, 8);
    assert.equal(store.activeBrushPreset.Nm.v, 'Soft Round');
    assert.deepEqual(toasts, [['Brush added.', 3000]]);
    assert.deepEqual(app.refreshed, [PopupTypes.BRUSHES]);
  });

  test('a style library sends its patterns to the patterns and its styles to the styles', async () => {
    const app = fakeApp();
    await open(app, 'looks.asl', StyleParser.serialize({ patterns: [checker], layerStyles: [style, style] }));
    assert.deepEqual(app.appData.patternPresets.map((p) => p.name), ['Checker']);
    assert.equal(app.appData.stylePresets.length, 2);
    assert.deepEqual(toasts.map(([m]) => m), ['Pattern added.', 'Style added.']);
  });

  test('a tool-preset library is split four ways and never offered for keeping', async () => {
    const app = fakeApp();
    ensureDefaultBrushPresets(app.appData.brushPresets);
    await open(app, 'tools.tpl', fullToolPresetLibrary());
    await app.settle();
    const { appData } = app;
    assert.deepEqual([appData.brushPresets.list.length, appData.brushPresets.samples.map((s) => s.id), appData.brushPresets.patterns.length],
      [5, ['tip-1'], 1]);
    assert.deepEqual(appData.customShapePresets.map((s) => s.categoryName), ['Shape']);
    assert.equal(appData.stylePresets.length, 1);
    assert.deepEqual(appData.toolPresets.map(([name]) => name), ['Round 9']);
    assert.deepEqual(app.refreshed, [PopupTypes.BRUSHES, PopupTypes.SHAPES, PopupTypes.STYLES, PopupTypes.TOOL_PRESETS]);
    assert.equal(appData.startupResourceStore.hasPromptedPersist, false);
  });

  test('swatch libraries: an "_all_" root is unwrapped and roots already at the top are skipped', async () => {
    const app = fakeApp();
    const swatches = getSwatchPresetStore(app.appData);
    ensureDefaultSwatchPresets(swatches);
    const red = ['Red', { h: 255, l: 0, O: 0 }, null];
    const tree = [['Default', null, [red], true], ['Brand', null, [red], true], ['Extra', null, [red], true]];
    // Several top-level folders are read back wrapped in a root named for the file.
    await open(app, '_all_.aco', SwatchFile.serializeTree(tree), { userFile: false, suppressPresetAddedAlert: true });
    assert.deepEqual(swatches.map((n) => n[0]), ['Default', 'Brand', 'Extra']);
    assert.equal(swatches[0][2].length, 24, 'the Default folder already there is kept');
    await open(app, 'more.aco', SwatchFile.serializeTree([['Brand', null, [red, red], true]]), { userFile: false });
    await open(app, 'pantone.aco', webFile('resources/swatches/pantone.aco'), { userFile: false });
    assert.deepEqual(swatches.map((n) => n[0]), ['Default', 'Brand', 'Extra', 'pantone']);
    assert.equal(swatches[1][2].length, 1);
    // A library whose folders are all there already adds nothing, and says so.
    assert.deepEqual(toasts.map(([m]) => m), ['Nothing was new in “more.aco”; nothing was added.', 'Swatches added.']);
  });

  test('the same bytes again add nothing while what they added is still there', async () => {
    const app = fakeApp();
    const grd = webFile('resources/basic/extra_gradients.grd');
    await open(app, 'a.grd', grd, { userFile: false });
    const first = [...app.appData.gradientPresets];
    assert.ok(first.length > 0);
    await open(app, 'b.grd', grd.slice(), { userFile: false });
    assert.deepEqual(app.appData.gradientPresets, first);
    // One byte more is another library.
    await open(app, 'c.grd', Uint8Array.from([...grd, 0]), { userFile: false });
    assert.equal(app.appData.gradientPresets.length, 2 * first.length);
    // Once its presets have been deleted, the library adds them again.
    app.appData.gradientPresets.length = 0;
    await open(app, 'a.grd', grd, { userFile: false });
    assert.equal(app.appData.gradientPresets.length, first.length);
    assert.deepEqual(toasts.map(([m]) => m),
      ['Gradient added.', 'Nothing was new in “b.grd”; nothing was added.', 'Gradient added.', 'Gradient added.']);
  });

  test('lookup tables are read by their file name; a library that fails to parse adds nothing', async () => {
    const app = fakeApp();
    await open(app, 'Amber_1.CUBE', webFile('resources/luts/Amber_1.CUBE'), { userFile: false });
    assert.deepEqual(app.appData.colorProfilePresets.map((d) => d.Nm.v), ['Amber_1.CUBE']);
    toasts.length = 0;
    await open(app, 'broken.grd', new TextEncoder().encode('8BGR\u0000\u0005\u0000'), { userFile: false });
    assert.deepEqual(app.appData.gradientPresets, []);
    assert.deepEqual(toasts, [[`broken.grd: ${FAILED}`, 10000]]);
  });
});

describe('keeping a library the user opened', () => {
  const grd = () => GradientFile.serialize(GradientFile.parse(webFile('resources/startup/gradients.grd')).slice(0, 2));
  const pat = () => PatternFile.serialize([checker]);

  const synchronous = [
    ['yes', () => true, true],
    ['no', () => false, false],
    // What the host's dialog script gives the page: a promise, never a yes.
    ['an answer that comes later', () => Promise.resolve(true), false],
  ];
  for (const [what, confirm, kept] of synchronous) {
    test(`without the host the page's own confirm is asked once; ${what} holds for the run`, async () => {
      const asked = [];
      globalThis.window = { confirm: (message) => (asked.push(message), confirm()) };
      const app = fakeApp();
      await open(app, 'a.grd', grd());
      await open(app, 'b.pat', pat());
      await app.settle();
      assert.deepEqual(asked, ['Load “a.grd” every time you start Quillavent?\nManage it in Edit ‣ Resource Manager.']);
      const store = app.appData.startupResourceStore;
      assert.deepEqual([store.hasPromptedPersist, store.persistConfirmed, [...store.storedFiles.keys()]],
        [true, kept, kept ? ['a.grd', 'b.pat'] : []]);
      assert.equal(app.appData.gradientPresets.length, 2, 'the library opens whatever the answer');
    });
  }

  test('under the host the question is the host dialog, asked once; libraries opened meanwhile wait for it', async () => {
    let answer;
    const host = fakeHost({ confirm: () => new Promise((resolve) => (answer = resolve)) });
    const app = fakeApp();
    const first = grd();
    await open(app, 'a.grd', first);
    await open(app, 'b.pat', pat());
    assert.equal(host.count('confirm_dialog'), 1);
    assert.equal(app.appData.startupResourceStore.storedFiles.size, 0);
    answer(true);
    await app.settle();
    assert.deepEqual(host.folder.get('a.grd'), first);
    assert.deepEqual([...host.folder.keys()].sort(), ['a.grd', 'b.pat']);
    assert.equal(app.appData.startupResourceStore.persistConfirmed, true);
    // Later libraries of the run are kept without asking again.
    await open(app, 'c.shc', webFile('resources/startup/shapes.shc'));
    await app.settle();
    assert.equal(host.count('confirm_dialog'), 1);
    assert.ok(host.folder.has('c.shc'));
  });

  test('the host dialog gets the resource manager title and the question; a no or a failure keeps nothing', async () => {
    for (const confirm of [() => false, () => Promise.reject('dialog failed')]) {
      const asked = [];
      const host = fakeHost({ confirm: (args) => (asked.push(args), confirm()) });
      const app = fakeApp();
      await open(app, 'a.grd', grd());
      await open(app, 'b.grd', grd());
      await app.settle();
      assert.deepEqual(asked, [{ title: 'Resource Manager', message: 'Load “a.grd” every time you start Quillavent?\nManage it in Edit ‣ Resource Manager.' }]);
      assert.deepEqual([...host.folder.keys()], []);
      assert.equal(app.appData.startupResourceStore.storedFiles.size, 0);
    }
  });

  test('a forced keep (a saved script) needs no question and replaces a file of that name', async () => {
    const host = fakeHost({ confirm: () => assert.fail('asked') });
    const app = fakeApp();
    const keep = (bytes) =>
      app.dispatchUiCommand(UiCommand.confirmPersistStartupResource, {
        fileByteBuffer: new TextEncoder().encode(bytes), storageEntryName: 'tidy.jsx', forcePersistWithoutPrompt: true,
      });
    keep('alert(1)');
    await app.settle();
    keep('alert(22)');
    await app.settle();
    assert.equal(new TextDecoder().decode(host.folder.get('tidy.jsx')), 'alert(22)');
    assert.equal(app.appData.startupResourceStore.hasPromptedPersist, false);
    assert.ok(app.refreshed.includes(PopupTypes.STARTUP_RESOURCES));
  });

  // What the user opened, whether the question came, what was kept, what was said.
  const keepFlow = [
    ['a library that opens', 'a.grd', () => grd(), 1, ['a.grd'], ['Gradient added.']],
    ['a library cut in half', 'half.abr', () => halfOf(webFile('resources/startup/brushes.abr')), 0, [],
      [`half.abr: ${FAILED}`]],
    ['a font', 'mono.ttf', () => fontFile('DejaVuSansMono-Oblique.ttf'), 1, ['mono.ttf'], ['Font added.']],
    ['a font whose naming table lies outside the file', 'cut.ttf', () => halfOf(fontFile('DejaVuSansMono-Oblique.ttf')), 0, [],
      [`cut.ttf: ${FAILED} The font's “name” table lies outside the file.`]],
  ];
  for (const [what, name, bytes, questions, kept, notices] of keepFlow) {
    test(`keep flow: ${what}`, async () => {
      const host = fakeHost();
      const app = fakeApp();
      await open(app, name, bytes());
      await app.settle();
      assert.equal(host.count('confirm_dialog'), questions);
      assert.deepEqual([...host.folder.keys()], kept);
      assert.deepEqual([...app.appData.startupResourceStore.storedFiles.keys()], kept);
      assert.deepEqual(toasts.map(([m]) => m), notices);
    });
  }

  test('a font file adds each face to the font registry, a collection two, and no swatches', async () => {
    fakeHost({ confirm: () => false });
    const app = fakeApp();
    await open(app, 'mono.ttf', fontFile('DejaVuSansMono-Oblique.ttf'));
    await open(app, 'lobster.otf', fontFile('LobsterTwo-Italic.otf'));
    await open(app, 'wqy.ttc', fontFile('wqy-microhei.ttc'));
    await open(app, 'again.ttf', fontFile('DejaVuSansMono-Oblique.ttf'));
    const fonts = fontRegistryOf(app.appData).fonts;
    assert.deepEqual(fonts.map((f) => [f.postscriptName, f.faceIndex, f.fileName, f.italic, f.cff]), [
      ['DejaVuSansMono-Oblique', 0, 'mono.ttf', true, false],
      ['LobsterTwo-Italic', 0, 'lobster.otf', true, true],
      ['WenQuanYiMicroHei', 0, 'wqy.ttc', false, false],
      ['WenQuanYiMicroHeiMono', 1, 'wqy.ttc', false, false],
    ]);
    assert.equal(fonts[2].source, fonts[3].source, 'the faces of one file share its bytes');
    assert.equal(fonts[2].source.byteLength, fontFile('wqy-microhei.ttc').length);
    assert.deepEqual(app.appData.swatchPresets, []);
    assert.deepEqual(toasts.map(([m]) => m), ['Font added.', 'Font added.', 'Font added.', 'Font added.']);
    assert.deepEqual(app.refreshed, [PopupTypes.FONTS, PopupTypes.FONTS, PopupTypes.FONTS, PopupTypes.FONTS]);
  });

  test('the kept bytes are exactly the file’s, even when the open path hands a view of a larger buffer', async () => {
    fakeHost();
    const app = fakeApp();
    const whole = Uint8Array.from([9, 9, ...grd(), 9]);
    const view = whole.subarray(2, whole.length - 1);
    await open(app, 'a.grd', view);
    await app.settle();
    const kept = app.appData.startupResourceStore.storedFiles.get('a.grd');
    assert.ok(kept instanceof ArrayBuffer);
    assert.deepEqual(bytesOf(kept), [...view]);
  });
});

describe('synchronising the host folder with the kept files', () => {
  const buffer = (...bytes) => Uint8Array.from(bytes).buffer;

  test('a file is rewritten when its length or its bytes differ from what was last written, and only then', async () => {
    const host = fakeHost({ files: { 'same.abr': [1, 2, 3], 'longer.grd': [1], 'edited.aco': [4, 4], 'unknown.pat': [6] } });
    // What the launch read from the folder.
    const onDisk = new Map([['same.abr', buffer(1, 2, 3)], ['longer.grd', buffer(1)], ['edited.aco', buffer(4, 4)]]);
    const files = new Map([
      ['same.abr', buffer(1, 2, 3)], ['longer.grd', buffer(5, 5)], ['edited.aco', buffer(9, 9)],
      ['unknown.pat', buffer(7)], ['script.jsx', 'not bytes'],
    ]);
    await syncSavedResources(files, () => assert.fail('no failure'), { onDisk });
    assert.deepEqual(Object.fromEntries([...host.folder].map(([k, v]) => [k, [...v]])),
      { 'same.abr': [1, 2, 3], 'longer.grd': [5, 5], 'edited.aco': [9, 9], 'unknown.pat': [7] });
    assert.equal(host.count('save_file'), 3);
    assert.equal(onDisk.get('edited.aco'), files.get('edited.aco'));
    // Nothing changed since: nothing is written.
    await syncSavedResources(files, () => assert.fail('no failure'), { onDisk });
    assert.equal(host.count('save_file'), 3);
  });

  test('an edited swatch tree of the same length reaches the folder: the tree change requests a synchronisation', async () => {
    const red = (name, r) => [name, { h: r, l: 0, O: 0 }, null];
    const first = SwatchFile.serializeTree([['Default', null, [], true], ['Mine', null, [red('A', 10)], true]]);
    const host = fakeHost({ files: { '_all_.aco': [...first] } });
    const app = fakeApp();
    globalThis.requestIdleCallback = (task) => task();
    try {
      await startPresetLibraries(app);
    } finally {
      delete globalThis.requestIdleCallback;
    }
    const store = getSwatchPresetStore(app.appData);
    assert.deepEqual(store.map((n) => n[0]), ['Default', 'Mine']);
    store[1][2][0] = red('B', 20);
    app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.SWATCHES, presetAction: 'mdf' });
    await app.settle();
    const written = host.folder.get('_all_.aco');
    assert.equal(written.length, first.length);
    assert.deepEqual(SwatchFile.parse(written, '_all_.aco')[0][2][1][2].map(([name, colour]) => [name, colour.h]), [['B', 20]]);
  });

  test('a refused name is reported every time and stays in the map', async () => {
    const host = fakeHost({ refuse: ['con.abr'] });
    const app = fakeApp();
    const store = app.appData.startupResourceStore;
    store.storedFiles.set('con.abr', buffer(1));
    store.storedFiles.set('ok.grd', buffer(2));
    for (let i = 0; i < 2; i++) {
      app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.STARTUP_RESOURCES });
      await app.settle();
    }
    assert.deepEqual(toasts, [['Could not save con.abr', 7000], ['Could not save con.abr', 7000]]);
    assert.ok(store.storedFiles.has('con.abr'));
    assert.deepEqual([...host.folder.keys()], ['ok.grd']);
    assert.ok(logged.some((line) => line.startsWith('Quillavent: failed to save resource con.abr')));
  });

  test('a failed listing writes every kept file and deletes nothing', async () => {
    const host = fakeHost({ files: { 'old.pat': [1], 'a.abr': [4, 4] }, failList: true });
    await syncSavedResources(new Map([['a.abr', buffer(4, 4)]]), () => {});
    assert.equal(host.count('save_file'), 1);
    assert.equal(host.count('delete_user_resource'), 0);
    assert.ok(host.folder.has('old.pat'));
    assert.ok(logged.some((line) => line.startsWith('Quillavent: failed to list saved resources')));
  });

  test('only names the map held earlier are deleted: a removal goes, a file put there by hand stays', async () => {
    const host = fakeHost({ files: { 'kept.grd': [1] } });
    const app = fakeApp();
    const store = app.appData.startupResourceStore;
    store.storedFiles.set('mine.pat', buffer(3));
    const sync = async () => {
      app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.STARTUP_RESOURCES });
      await app.settle();
    };
    await sync();
    host.folder.set('by-hand.abr', Uint8Array.of(8));
    store.storedFiles.delete('mine.pat');
    await sync();
    assert.deepEqual([...host.folder.keys()].sort(), ['by-hand.abr', 'kept.grd']);
  });

  test('a synchronisation during launch waits for the read of the kept files and deletes none of them', async () => {
    const host = fakeHost({ files: { 'kept.grd': [...GradientFile.serialize([])] } });
    const app = fakeApp();
    const launch = startPresetLibraries(app);
    // A library kept before the read has finished.
    app.dispatchUiCommand(UiCommand.confirmPersistStartupResource, {
      fileByteBuffer: PatternFile.serialize([checker]), storageEntryName: 'new.pat', forcePersistWithoutPrompt: true,
    });
    await app.settle();
    await launch;
    assert.deepEqual([...host.folder.keys()].sort(), ['kept.grd', 'new.pat']);
    assert.deepEqual([...app.appData.startupResourceStore.storedFiles.keys()].sort(), ['kept.grd', 'new.pat']);
  });
});

describe('a kept file that no longer opens', () => {
  test('is told once by name at launch, listed for removal, and a removal deletes it', async () => {
    const realFetch = globalThis.fetch;
    globalThis.fetch = undefined;
    try {
      const host = fakeHost({ files: { 'broken.abr': [...halfOf(webFile('resources/startup/brushes.abr'))], 'good.grd': [...GradientFile.serialize([])] } });
      const app = fakeApp();
      await startPresetLibraries(app);
      const store = app.appData.startupResourceStore;
      assert.deepEqual(toasts, [['“broken.abr” could not be restored at start-up; remove it in the Resource Manager.', 10000]]);
      assert.deepEqual([...failedRestores(store)], ['broken.abr']);
      assert.equal(removeKeptFile(app, 'broken.abr'), true);
      await app.settle();
      assert.deepEqual([...host.folder.keys()], ['good.grd']);
      assert.deepEqual([...store.storedFiles.keys()], ['good.grd']);
      assert.deepEqual([...failedRestores(store)], []);
      assert.equal(removeKeptFile(app, 'broken.abr'), false);
    } finally {
      globalThis.fetch = realFetch;
    }
  });
});

describe('the swatch tree', () => {
  test('a structural change stores the whole tree as "_all_.aco", with the Default folder back in front', async () => {
    fakeHost();
    const app = fakeApp();
    const swatches = getSwatchPresetStore(app.appData);
    swatches.push(['Mine', null, [['Teal', { h: 0, l: 128, O: 128 }, null]], true]);
    app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.SWATCHES, presetAction: 'mdf' });
    assert.deepEqual(swatches.map((n) => n[0]), ['Default', 'Mine']);
    const kept = app.appData.startupResourceStore.storedFiles.get('_all_.aco');
    assert.ok(kept instanceof ArrayBuffer);
    const [wrapped] = SwatchFile.parse(new Uint8Array(kept), '_all_.aco');
    assert.deepEqual(wrapped[2].map((n) => n[0]), ['Default', 'Mine']);
    assert.deepEqual(app.refreshed, [PopupTypes.SWATCHES]);
    await app.settle();
  });

  test('a kept tree with "Default" and "pantone" comes back with exactly those two folders', () => {
    const app = fakeApp();
    const book = SwatchFile.parse(webFile('resources/swatches/pantone.aco'));
    const tree = [];
    ensureDefaultSwatchPresets(tree);
    tree.push(...book);
    const bytes = SwatchFile.serializeTree(tree);
    ensureDefaultSwatchPresets(getSwatchPresetStore(app.appData));
    restoreSwatchTree(app, bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    const swatches = app.appData.swatchPresets;
    assert.deepEqual(swatches.map((n) => n[0]), ['Default', 'pantone']);
    assert.equal(swatches[1][4], book[0][4], 'the folder keeps its id');
    assert.deepEqual(app.refreshed, [PopupTypes.SWATCHES]);
  });

  test('a tree that cannot be read leaves the store as it was, with the Default folder', () => {
    const app = fakeApp();
    app.appData.swatchPresets.push(['Mine', null, [], true]);
    restoreSwatchTree(app, Uint8Array.of(0, 1, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0).buffer);
    assert.deepEqual(app.appData.swatchPresets.map((n) => n[0]), ['Default', 'Mine']);
    assert.ok(logged.some((line) => line.startsWith('Quillavent: failed to restore the kept swatches')));
  });
});

describe('launch', () => {
  let realFetch;
  beforeEach(() => (realFetch = globalThis.fetch));
  afterEach(() => (globalThis.fetch = realFetch));
  // The front-end files as the asset server answers them; `missing` answer 404.
  const serveWebRoot = (missing = []) => {
    const fetched = [];
    globalThis.fetch = async (p) => {
      fetched.push(p);
      if (missing.includes(p)) return new Response('not found', { status: 404 });
      return new Response(webFile(p));
    };
    return fetched;
  };

  test('defaults first, the seeds after them, and the kept libraries beside them', async () => {
    const fetched = serveWebRoot();
    const tree = [['pantone', null, [['Sky', { h: 0, l: 128, O: 255 }, null]], true, 'f-1'], ['Default', null, [], true]];
    const host = fakeHost({
      files: {
        'more.grd': [...webFile('resources/basic/extra_gradients.grd')],
        '_all_.aco': [...SwatchFile.serializeTree(tree)],
        'tidy.jsx': [...new TextEncoder().encode('alert(1)')],
        'mono.ttf': [...fontFile('DejaVuSansMono-Oblique.ttf')],
      },
    });
    const app = fakeApp();
    const idleWaits = [];
    globalThis.requestIdleCallback = (task, { timeout }) => {
      idleWaits.push(timeout);
      setTimeout(task, 0);
    };
    try {
      await startPresetLibraries(app);
    } finally {
      delete globalThis.requestIdleCallback;
    }
    const { appData } = app;
    assert.deepEqual(fetched, [...STARTUP_PRESET_FILES]);
    assert.deepEqual(appData.brushPresets.list.slice(0, 5).map((e) => e.v.Nm.v), DEFAULT_ROUND_BRUSH_SPECS.map((r) => r.name));
    assert.equal(appData.brushPresets.list.length, 5 + 14);
    assert.deepEqual([appData.gradientPresets.length, appData.patternPresets.length, appData.contourPresets.length,
      appData.customShapePresets.length], [16 + 30, 9, 30, 1]);
    assert.deepEqual(toasts, [], 'seeding and restoring show no notice');
    assert.deepEqual([...appData.startupResourceStore.storedFiles.keys()], ['_all_.aco', 'mono.ttf', 'more.grd', 'tidy.jsx']);
    assert.deepEqual(fontRegistryOf(appData).fonts.map((f) => f.postscriptName), ['DejaVuSansMono-Oblique'], 'a kept font comes back');
    assert.equal(appData.startupResourceStore.hasPromptedPersist, false);
    assert.equal(host.count('confirm_dialog'), 0);
    // The tree is restored once the page is idle, at the latest after a second.
    assert.deepEqual(idleWaits, [1000]);
    assert.deepEqual(appData.swatchPresets.map((n) => n[0]), ['Default']);
    await new Promise((r) => setTimeout(r, 5));
    assert.deepEqual(appData.swatchPresets.map((n) => n[0]), ['pantone', 'Default']);
  });

  test('a seed that cannot be fetched is skipped and the others install', async () => {
    serveWebRoot(['resources/startup/gradients.grd']);
    const app = fakeApp();
    await loadStartupPresetResources(app.fileLoader);
    assert.deepEqual([app.appData.brushPresets.list.length, app.appData.gradientPresets.length,
      app.appData.patternPresets.length, app.appData.contourPresets.length], [14, 0, 9, 30]);
    assert.ok(logged.some((line) => line === 'Quillavent: startup resource unavailable resources/startup/gradients.grd 404'));
  });
});

describe('without the host', () => {
  test('listing is empty, loading is an empty map, saving and deleting answer false, a sync does nothing', async () => {
    assert.deepEqual(await listSavedResources(), []);
    assert.deepEqual(await loadSavedResources(), new Map());
    assert.equal(await saveResource('a.abr', new ArrayBuffer(1)), false);
    assert.equal(await deleteSavedResource('a.abr'), false);
    let failures = 0;
    await syncSavedResources(new Map([['a.abr', new ArrayBuffer(1)]]), () => failures++);
    assert.equal(failures, 0);
  });

});

describe('front-end files', () => {
  test('file names and failed fetches', async () => {
    assert.deepEqual(['resources/startup/brushes.abr', 'plain.pat', 'a/b/', ''].map(resourceFileName), ['brushes.abr', 'plain.pat', '', '']);
    const realFetch = globalThis.fetch;
    try {
      globalThis.fetch = undefined;
      assert.equal(await fetchStartupResource('resources/startup/brushes.abr'), null);
      globalThis.fetch = async () => {
        throw new TypeError('network down');
      };
      assert.equal(await fetchStartupResource('x.abr'), null);
      assert.ok(logged.some((line) => line.startsWith('Quillavent: failed to read startup resource x.abr')));
    } finally {
      globalThis.fetch = realFetch;
    }
  });

  test('a kept file that cannot be read is left out of the map', async () => {
    fakeHost({ files: { 'a.abr': [1], 'b.grd': [2] } });
    const { core } = globalThis.window.__QUILLAVENT__;
    const invoke = core.invoke;
    core.invoke = (command, args, options) =>
      command === 'read_file_raw' && args.path.endsWith('/a.abr') ? Promise.reject('Permission denied (os error 13)') : invoke(command, args, options);
    const files = await loadSavedResources();
    assert.deepEqual([...files.keys()], ['b.grd']);
    assert.deepEqual(bytesOf(files.get('b.grd')), [2]);
    assert.ok(logged.some((line) => line.startsWith('Quillavent: failed to read saved resource a.abr')));
  });
});
