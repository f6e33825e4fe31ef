// The preset pickers' rules without a window: which libraries each offers and
// imports on first opening (once a run), importing a library or a lookup
// table by URL with its failures, the swatch store made ready for showing,
// and exporting a store through the host's Save dialog.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Locale } from '../../src/core/i18n/locale.js';
import { Rect } from '../../src/core/rect.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { BrushFileCodec } from '../../src/features/brush/brush-file.js';
import { ContourParser } from '../../src/features/layer-styles/contour-file.js';
import { StyleParser } from '../../src/features/layer-styles/style-file.js';
import { ColorLookupParser } from '../../src/features/adjustments/color-lookup-file.js';
import { ActionParser } from '../../src/features/scripting/action-file.js';
import { ToolPresetParser } from '../../src/features/tool-preset/tool-preset-file.js';
import { createAppData } from '../../src/ui/config/app-data.js';
import { ensureDefaultBrushPresets } from '../../src/ui/config/default-presets.js';
import { PopupTypes } from '../../src/ui/config/popup-types.js';
import { importLookupTable, loadLookupTableList } from '../../src/ui/pickers/color-lookups.js';
import { importLibraryUrl, importOnFirstOpen, isHtmlPage } from '../../src/ui/pickers/library-imports.js';
import { PICKER_KINDS } from '../../src/ui/pickers/picker-kinds.js';
import { SwatchStoreShape, swatchColourInt, swatchStoreForDisplay, swatchStoreShape } from '../../src/ui/pickers/swatch-tree-view.js';
import { exportPresetBundle, stylePatterns } from '../../src/ui/shell/preset-export.js';
import '../../src/ui/shell/preset-libraries.js';
import '../../src/ui/shell/shell-commands.js';
import { engineForTests } from './helpers/engine.mjs';
import { fakeShellApp } from './helpers/shell-app.mjs';
import { englishTable } from './helpers/menus.mjs';

await engineForTests();
Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } });

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webFile = (p) => new Uint8Array(fs.readFileSync(path.join(root, 'src', p)));
const text = (v) => ({ t: 'TEXT', v });
const APP_PAGE = '<!DOCTYPE html>\n<html lang="en"><head><title>Quillavent</title></head></html>';

let toasts;
let realFetch;
const realWarn = console.warn;
const realError = console.error;
beforeEach(() => {
  toasts = [];
  realFetch = globalThis.fetch;
  setToastPresenter((message) => toasts.push(message));
  console.warn = console.error = () => {};
});
afterEach(() => {
  setToastPresenter(null);
  globalThis.fetch = realFetch;
  console.warn = realWarn;
  console.error = realError;
  delete globalThis.window;
});

// The front-end files as the asset server answers them: a path it does not
// hold gets the application's page; `broken` paths fail outright.
function serveWebRoot({ broken = [], replace = {} } = {}) {
  const fetched = [];
  globalThis.fetch = async (p) => {
    fetched.push(p);
    if (broken.includes(p)) throw new TypeError('Load failed');
    if (p in replace) return new Response(replace[p]);
    const file = path.join(root, 'src', p);
    return new Response(fs.existsSync(file) ? fs.readFileSync(file) : APP_PAGE);
  };
  return fetched;
}

const fakeApp = fakeShellApp;

describe('what the pickers offer', () => {
  test('each picker offers its kind\u2019s own library files, and only patterns and shapes import on first opening', () => {
    const table = [
      [PopupTypes.BRUSHES, ['resources/startup/brushes.abr', 'resources/basic/extra_brushes.abr'], []],
      [PopupTypes.GRADIENTS, ['resources/startup/gradients.grd', 'resources/basic/extra_gradients.grd'], []],
      [PopupTypes.PATTERNS, ['resources/startup/patterns.pat', 'resources/basic/default.pat', 'resources/basic/extra_patterns.pat'], ['resources/basic/default.pat']],
      [PopupTypes.SHAPES, ['resources/basic/default.csh', 'resources/basic/extra_shapes.csh'], ['resources/basic/default.csh']],
      [PopupTypes.SWATCHES, ['resources/swatches/pantone.aco'], []],
      [PopupTypes.COLOR_PROFILES, [], []],
    ];
    assert.deepEqual(Object.keys(PICKER_KINDS), table.map(([kind]) => kind));
    for (const [kind, libraries, firstOpen] of table) {
      assert.deepEqual([PICKER_KINDS[kind].libraries, PICKER_KINDS[kind].firstOpenImports], [libraries, firstOpen], kind);
      for (const url of libraries) assert.ok(fs.existsSync(path.join(root, 'src', url)), url);
    }
  });

  test('the brush picker counts only entries that are brushes, named after the last "="', () => {
    const appData = createAppData();
    ensureDefaultBrushPresets(appData.brushPresets);
    appData.brushPresets.list.push({ t: 'Objc', v: { classID: 'brushPreset', Nm: text('no tip') } });
    appData.brushPresets.list[1].v.Nm.v = '$$$/Presets/Brush=Hard Round 15';
    const entries = PICKER_KINDS[PopupTypes.BRUSHES].entries(appData);
    assert.deepEqual(entries.map((e) => e.name), ['Soft Round', 'Hard Round 15', 'Medium Round', 'Large Soft', 'Small Hard']);
    assert.equal(entries[0].item, appData.brushPresets.list[0].v);
  });

  test('the lookup list is the index the build writes beside the tables', async () => {
    serveWebRoot();
    const paths = await loadLookupTableList(fakeApp());
    assert.equal(paths.length, 35);
    for (const p of paths) assert.match(p, /^resources\/luts\/[A-Z][a-z]+_[0-9]+\.CUBE$/);
    for (const p of paths) assert.ok(fs.existsSync(path.join(root, 'src', p)), p);
  });
});

describe('importing by URL', () => {
  test('first opening imports the basic patterns and shapes once a run, quietly', async () => {
    const fetched = serveWebRoot();
    const app = fakeApp();
    const urls = [...PICKER_KINDS.PATTERNS.firstOpenImports, ...PICKER_KINDS.SHAPES.firstOpenImports];
    await Promise.all([importOnFirstOpen(app, urls), importOnFirstOpen(app, urls)]);
    await importOnFirstOpen(app, urls);
    await app.settle();
    assert.deepEqual(fetched, urls);
    assert.equal(app.appData.patternPresets.length, 17);
    assert.equal(app.appData.customShapePresets.length, 1286);
    assert.deepEqual(toasts, []);
    // Another run imports them again.
    const next = fakeApp();
    await importOnFirstOpen(next, urls);
    assert.equal(fetched.length, 4);
  });

  test('a library the user imports says so; one that fails to load or parse changes nothing and says that', async () => {
    serveWebRoot({ broken: ['resources/basic/extra_gradients.grd'], replace: { 'resources/basic/extra_patterns.pat': new Uint8Array([0x38, 0x42, 0x50, 0x54, 0, 1, 0, 0, 0, 9]) } });
    const app = fakeApp();
    const cases = [
      ['resources/basic/extra_brushes.abr', true, 'Brush added.'],
      ['resources/basic/extra_gradients.grd', false, 'Could not load extra_gradients.grd.'],
      ['resources/basic/missing.grd', false, 'Could not load missing.grd.'],
      ['resources/basic/extra_patterns.pat', false, 'extra_patterns.pat: An error occurred while processing this file.'],
    ];
    for (const [url, added, notice] of cases) {
      toasts = [];
      const before = JSON.stringify([app.appData.gradientPresets.length, app.appData.patternPresets.length]);
      assert.equal(await importLibraryUrl(app, url), added, url);
      await app.settle();
      assert.deepEqual(toasts, [notice], url);
      if (!added) assert.equal(JSON.stringify([app.appData.gradientPresets.length, app.appData.patternPresets.length]), before, url);
    }
    assert.ok(app.appData.brushPresets.list.length > 5);
    // URL imports are not the user's files: no keep question was asked.
    assert.equal(app.appData.startupResourceStore.hasPromptedPersist, false);
  });

  test('the application page answered for a missing file is no library', () => {
    const cases = [
      [new TextEncoder().encode(APP_PAGE), true],
      [new TextEncoder().encode('  <html><body></body></html>'), true],
      [new TextEncoder().encode('<?xml version="1.0"?><look></look>'), false],
      [webFile('resources/startup/brushes.abr'), false],
      [new Uint8Array(0), false],
    ];
    for (const [bytes, html] of cases) assert.equal(isHtmlPage(bytes), html);
  });

  test('the lookup picker adds a table without a notice, and names what it could not load or parse', async () => {
    const bad = 'resources/luts/Bad_1.CUBE';
    serveWebRoot({ broken: ['resources/luts/Amber_2.CUBE'], replace: { [bad]: 'LUT_3D_SIZE 2\n0 0 0\n1 0 0\n' } });
    const app = fakeApp();
    const cases = [
      ['resources/luts/Amber_1.CUBE', [], 1],
      ['resources/luts/Amber_2.CUBE', ['Could not load LUT: Amber_2.CUBE'], 1],
      ['resources/luts/Gone_1.CUBE', ['Could not load LUT: Gone_1.CUBE'], 1],
      [bad, ['Could not parse LUT: Bad_1.CUBE'], 1],
    ];
    for (const [url, notices, held] of cases) {
      toasts = [];
      const added = await importLookupTable(app, url);
      await app.settle();
      assert.deepEqual(toasts, notices, url);
      assert.equal(app.appData.colorProfilePresets.length, held, url);
      assert.equal(added === null, notices.length > 0, url);
    }
    const [lookup] = app.appData.colorProfilePresets;
    assert.equal(lookup.Nm.v, 'Amber_1.CUBE');
    assert.equal(lookup.profile.v.length, 196884);
  });
});

describe('the swatch store as the panel and picker show it', () => {
  const red = { h: 255, l: 0, O: 0 };
  const blue = { h: 0, l: 0, O: 255, name: '$$$/Swatch=Deep Blue' };
  test('flat stores become one "Swatches" folder; trees and stores of any other shape stay as they are', () => {
    const cases = [
      ['colour objects', [red, blue], SwatchStoreShape.FLAT, [['Swatches', ['Color 1', 'Deep Blue']]]],
      ['name and colour pairs', [['Red', red], ['Blue', blue]], SwatchStoreShape.FLAT, [['Swatches', ['Red', 'Blue']]]],
      ['a tree', [['Mine', null, [['Red', red, null]], true, 'id-1']], SwatchStoreShape.TREE, [['Mine', ['Red']]]],
      ['an empty store', [], SwatchStoreShape.TREE, []],
      ['a flat list with something else in it', [red, 'red', 7], SwatchStoreShape.UNEXPECTED, null],
      ['no list', { Red: red }, SwatchStoreShape.UNEXPECTED, null],
    ];
    for (const [name, store, shape, shown] of cases) {
      const before = JSON.stringify(store);
      const appData = { swatchPresets: store };
      assert.equal(swatchStoreShape(store), shape, name);
      const nodes = swatchStoreForDisplay(appData);
      if (shape === SwatchStoreShape.FLAT) {
        assert.equal(nodes, store, name);
        assert.deepEqual(nodes.map((f) => [f[0], f[2].map((n) => n[0])]), shown, name);
        assert.equal(typeof nodes[0][4], 'string', `${name}: the new folder has an id`);
      } else {
        assert.equal(JSON.stringify(store), before, `${name}: unchanged`);
        if (shown) assert.deepEqual(nodes.map((f) => [f[0], f[2].map((n) => n[0])]), shown, name);
        else if (!Array.isArray(store)) assert.equal(nodes, null, name);
      }
    }
  });

  test('a chip\u2019s colour, or none for a node without usable channels', () => {
    const cases = [
      [['Red', { h: 255, l: 0, O: 0 }, null], 0xff0000],
      // Each channel at its nearest level, within 0 to 255.
      [['Frac', { h: 127.9, l: 300, O: -4 }, null], 0x80ff00],
      [['Stored', { h: 203.9969, l: 0.4999, O: 12.5 }, null], 0xcc000d],
      [['Old', { l: 1, i: 2, c: 3 }, null], 0x010203],
      [['Bad', { h: 'x', l: 0, O: 0 }, null], null],
      [['Folder', null, []], null],
      ['Red', null],
    ];
    for (const [node, rgb] of cases) assert.equal(swatchColourInt(node), rgb, JSON.stringify(node));
  });
});

describe('exporting a store', () => {
  // The host's Save dialog answers `picked` (a path, null for Cancel, or a
  // thrown text); its file write fails with `writeError` when given.
  function fakeHost({ picked = '/home/u/out/lib', writeError = null } = {}) {
    const calls = [];
    const written = new Map();
    globalThis.window = {
      __QUILLAVENT__: {
        core: {
          async invoke(command, args, options) {
            calls.push([command, command === 'save_file' ? decodeURIComponent(options.headers['X-Quillavent-Path']) : args]);
            if (command === 'pick_save_path') {
              if (picked instanceof Error) throw picked.message;
              return picked;
            }
            if (command === 'save_file') {
              if (writeError) throw writeError;
              written.set(decodeURIComponent(options.headers['X-Quillavent-Path']), Uint8Array.from(args));
              return null;
            }
            throw `unknown command ${command}`;
          },
        },
      },
    };
    return { calls, written };
  }

  test('the brush store is saved under brushes.abr by default and reads back with the same presets', async () => {
    const app = fakeApp();
    ensureDefaultBrushPresets(app.appData.brushPresets);
    const library = BrushFileCodec.parse(fs.readFileSync(path.join(root, 'tests/data/presets/brushes-sample-and-pattern.abr')));
    app.dispatchUiCommand('openResourcePresetPopup', { popupType: PopupTypes.BRUSHES, presetAction: 'add', payload: library, suppressPresetAddedAlert: true });
    const host = fakeHost({ picked: '/home/u/out/mine.abr' });
    assert.equal(await exportPresetBundle(app, { popupType: PopupTypes.BRUSHES }), true);
    assert.deepEqual(host.calls[0], ['pick_save_path', { defaultName: 'brushes.abr', directoryKey: 'lastExportDirectory' }]);
    assert.deepEqual(toasts, ['Saved mine.abr.']);
    const back = BrushFileCodec.parse(host.written.get('/home/u/out/mine.abr'));
    const store = app.appData.brushPresets;
    assert.deepEqual(back.list.map((e) => e.v.Nm.v), store.list.map((e) => e.v.Nm.v));
    assert.deepEqual(back.samples.map((s) => s.id), store.samples.map((s) => s.id));
    assert.deepEqual(back.list.map((e) => e.v.Brsh.v.Dmtr.v.val), store.list.map((e) => e.v.Brsh.v.diameter.v.val));
  });

  test('what each kind writes: the set chosen, tool presets alone, styles with the patterns they use, contours', async () => {
    const app = fakeApp();
    const [set] = ActionParser.parse(fs.readFileSync(path.join(root, 'tests/data/presets/actions-bjango.atn')));
    app.appData.actionSets.push({ name: 'First', expanded: true, children: [] }, set);
    const pattern = (id) => ({ name: id, id, pixelData: [new Uint8Array([1, 2, 3, 255]), new Rect(0, 0, 1, 1)] });
    app.appData.patternPresets.push(pattern('p-1'), pattern('p-2'), pattern('p-3'));
    const usesPattern = (id) => ({ classID: 'patternFill', Ptrn: { t: 'Objc', v: { classID: 'Ptrn', Nm: text(id), Idnt: text(id) } } });
    app.appData.stylePresets.push({
      styleInfo: { classID: 'null', Nm: text('Textured') },
      styleEffects: { classID: 'null', Lefx: { t: 'Objc', v: { classID: 'Lefx', patternFill: { t: 'Objc', v: usesPattern('p-3') } } } },
    });
    app.appData.toolPresets.push(['Big brush', { classID: 'PbTl', Nm: text('Big brush') }]);
    app.appData.contourPresets.push(...ContourParser.parse(webFile('resources/startup/shapes.shc')));
    const lookup = (corner) => ColorLookupParser.parse(new TextEncoder().encode(`LUT_3D_SIZE 2\n${'0 0 0\n'.repeat(7)}${corner}\n`), `dir/${corner}.cube`)[0];
    app.appData.colorProfilePresets.push(lookup('1 1 1'), lookup('1 0 1'));
    const cases = [
      // The lookup chosen, under the name of the table it came from.
      [{ popupType: PopupTypes.COLOR_PROFILES, index: 1 }, '1 0 1.icc', (bytes) => assert.deepEqual(bytes, Uint8Array.from(app.appData.colorProfilePresets[1].profile.v))],
      [{ popupType: PopupTypes.ACTIONS, index: 1 }, 'actions.atn', (bytes) => assert.deepEqual(ActionParser.parse(bytes)[0], set)],
      [{ popupType: PopupTypes.TOOL_PRESETS }, 'tpresets.tpl', (bytes) => {
        const back = ToolPresetParser.parse(bytes);
        assert.deepEqual([back.samples, back.patterns, back.list.map(([n]) => n)], [[], [], ['Big brush']]);
      }],
      [{ popupType: PopupTypes.STYLES }, 'styles.asl', (bytes) => {
        const back = StyleParser.parse(bytes);
        assert.deepEqual([back.patterns.map((p) => p.id), back.layerStyles.map((s) => s.styleInfo.Nm.v)], [['p-3'], ['Textured']]);
      }],
      [{ popupType: PopupTypes.CONTOURS }, 'contours.shc', (bytes) => assert.equal(ContourParser.parse(bytes).length, 30)],
    ];
    for (const [data, name, check] of cases) {
      const host = fakeHost({ picked: `/tmp/${name}` });
      assert.equal(await exportPresetBundle(app, data), true, name);
      assert.equal(host.calls[0][1].defaultName, name);
      check(host.written.get(`/tmp/${name}`));
    }
  });

  test('a cancelled dialog, a failed write or a store that cannot be written each give one notice and write nothing', async () => {
    const cases = [
      ['cancelled', { picked: null }, (a) => a, 'Export cancelled; nothing was saved.', true],
      ['no dialog', { picked: new Error('no host') }, (a) => a, 'Could not save swatches.aco: no host', true],
      ['write fails', { writeError: 'No space left on device (os error 28)' }, (a) => a, 'Could not save lib: No space left on device (os error 28)', true],
      ['bad store', {}, (a) => { a.swatchPresets = [['Broken', null, 'not a list']]; return a; }, null, false],
    ];
    for (const [name, host, shape, notice, asked] of cases) {
      toasts = [];
      const app = fakeApp();
      shape(app.appData);
      const before = JSON.stringify(app.appData.swatchPresets);
      const { calls, written } = fakeHost(host);
      assert.equal(await exportPresetBundle(app, { popupType: PopupTypes.SWATCHES }), false, name);
      assert.equal(toasts.length, 1, name);
      if (notice) assert.equal(toasts[0], notice, name);
      else assert.match(toasts[0], /^Could not save swatches\.aco: /, name);
      assert.equal(calls.some(([c]) => c === 'pick_save_path'), asked, name);
      assert.equal(written.size, 0, name);
      assert.equal(JSON.stringify(app.appData.swatchPresets), before, name);
    }
    const app = fakeApp();
    const { calls } = fakeHost();
    for (const data of [{ popupType: PopupTypes.ACTIONS }, { popupType: PopupTypes.COLOR_PROFILES, index: 3 }]) {
      toasts = [];
      assert.equal(await exportPresetBundle(app, data), false);
      assert.deepEqual(toasts, ['There is nothing to export.']);
    }
    assert.deepEqual(calls, []);
  });

  test('the patterns of a style store: those its effects name, each once, in store order', () => {
    const store = [pattern('a'), pattern('b'), pattern('c'), pattern('b')];
    function pattern(id) {
      return { id, name: id };
    }
    const ptrn = (id) => ({ t: 'Objc', v: { classID: 'Ptrn', Idnt: text(id) } });
    const styles = [
      { styleEffects: { Lefx: { t: 'Objc', v: { patternFill: { t: 'Objc', v: { Ptrn: ptrn('c') } } } } } },
      { styleEffects: { Lefx: { t: 'Objc', v: { ebbl: { t: 'VlLs', v: [{ t: 'Objc', v: { Ptrn: ptrn('b') } }, { t: 'Objc', v: { Ptrn: ptrn('c') } }] } } } } },
      { styleEffects: { Lefx: { t: 'Objc', v: { classID: 'Ptrn', Idnt: { t: 'long', v: 1 } } } } },
    ];
    assert.deepEqual(stylePatterns(styles, store).map((p) => p.id), ['b', 'c']);
    assert.deepEqual(stylePatterns([], store), []);
    assert.deepEqual(stylePatterns(styles, null), []);
  });
});
