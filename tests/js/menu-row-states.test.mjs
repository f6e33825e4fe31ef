// The row-state rules and the rows each menu builder makes, over small
// documents that carry just what the rules read.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { get as t, Locale } from '../../src/core/i18n/locale.js';
import { recordRecentFile } from '../../src/core/recent-files.js';
import { createMenuBarData } from '../../src/ui/menu/menu-bar-data.js';
import { buildFileMenu } from '../../src/ui/menu/menu-bar-file-edit-menus.js';
import { buildMoreMenu, buildWindowMenu } from '../../src/ui/menu/menu-bar-filter-view-window-menus.js';
import { buildImageMenu } from '../../src/ui/menu/menu-bar-image-layer-menus.js';
import { canCutFromDocument, hasPasteableClipboard, menuWhenThemeSelected } from '../../src/ui/menu/menu-bar-predicates.js';
import { buildSelectMenu } from '../../src/ui/menu/menu-bar-select-menu.js';
import { getFreeTransformActions, getFreeTransformMenuItems } from '../../src/ui/tool-options/free-transform-menu-data.js';
import { engineForTests } from './helpers/engine.mjs';
import { Rect } from '../../src/core/rect.js';
import { documentOf, englishTable, findRow, group, groupEnd, isEnabled, layer, stateOf } from './helpers/menus.mjs';

const english = { languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } };
const label = (item) => t(item.name);

// A top-level window, where the system clipboard can be written.
function topLevelWindow() {
  const w = {};
  w.top = w;
  w.self = w;
  return w;
}

function withNavigator(value, fn) {
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  Object.defineProperty(globalThis, 'navigator', { value, configurable: true, writable: true });
  try {
    return fn();
  } finally {
    if (saved) Object.defineProperty(globalThis, 'navigator', saved);
    else delete globalThis.navigator;
  }
}

let data;
before(async () => {
  await engineForTests();
  // As at start-up: the editors register once the engine has loaded.
  await import('../../src/ui/filter-panels/descriptor-parameter-panel.js');
  Locale.init(english);
  globalThis.window = topLevelWindow();
  data = createMenuBarData(() => []);
});
after(() => delete globalThis.window);

describe('with no document open', () => {
  const enabledRows = (title) => {
    const top = data.find((m) => t(m.name) === title);
    return top.items.filter((item, i) => isEnabled({ item, index: i }, null, {})).map(label);
  };

  test('File and Edit offer only what needs no document', () => {
    assert.deepEqual(enabledRows('File'), ['New', 'Open', 'Open & Place', 'Open from URL', 'Open Recent', 'Script', 'Exit']);
    assert.deepEqual(enabledRows('Edit'), ['Paste', 'Define New', 'Preferences', 'Resource Manager']);
  });

  test('every rule that reads the document answers enabled false, not nothing', () => {
    const walk = (items, where) =>
      items.forEach((item, i) => {
        if (typeof item.resolveRowState !== 'function') return item.sub && walk(item.sub, where);
        const state = item.resolveRowState(null, {}, i);
        if ('enabled' in state) assert.equal(typeof state.enabled, 'boolean', `${where} > ${label(item)}`);
        if (item.sub) walk(item.sub, `${where} > ${label(item)}`);
      });
    data.forEach((top) => walk(top.items, t(top.name)));
  });

  test('Save shows "Save" greyed; the mask branches stay open with every row greyed', () => {
    assert.deepEqual(stateOf(findRow(data, 'File', 'Save ...'), null, {}), { enabled: false, labelOverride: 'Save' });
    for (const branch of ['Raster Mask', 'Vector Mask']) {
      const found = findRow(data, 'Layer', branch);
      assert.equal(isEnabled(found, null, {}), true);
      assert.deepEqual(found.item.sub.map((item, i) => isEnabled({ item, index: i }, null, {})), found.item.sub.map(() => false));
    }
    for (const title of ['Adjustments', 'Transform']) assert.equal(isEnabled(findRow(data, 'Image', title), null, {}), false);
  });

  test('Paste needs the top-level window or a kept clipboard payload', () => {
    assert.equal(hasPasteableClipboard(null), true);
    const framed = { top: {}, self: {} };
    globalThis.window = framed;
    try {
      assert.equal(hasPasteableClipboard(null), false);
      assert.equal(hasPasteableClipboard({ clipboardPixelPayload: null }), false);
      assert.equal(hasPasteableClipboard({ pathClipboard: [1] }), true);
      assert.equal(hasPasteableClipboard({ lastClipboardTextImportUrl: 'https://example.org/a.png' }), true);
    } finally {
      globalThis.window = topLevelWindow();
    }
  });
});

describe('what can be cut', () => {
  const bare = (fields) => layer({ pixels: false, ...fields });
  const cases = [
    ['no document', null, {}, false],
    ['no selected layer', documentOf({ selected: [] }), {}, false],
    ['a layer without pixels, nothing selected', documentOf({ layers: [bare()] }), {}, false],
    ['two layers selected', documentOf({ layers: [bare(), bare()], selected: [0, 1] }), {}, true],
    ['text in the type tool', documentOf({ layers: [bare({ add: { TySh: {} } })] }), { activeToolId: 'TOOL_TYPE' }, true],
    ['text in another tool', documentOf({ layers: [bare({ add: { TySh: {} } })] }), { activeToolId: 'TOOL_MOVE' }, false],
    ['a selection', documentOf({ layers: [bare()], selectionMask: {} }), {}, true],
    ['a selected path', documentOf({ layers: [bare()], selectedPaths: 1 }), {}, true],
    ['the raster mask being edited', documentOf({ layers: [bare({ pixelContent: 1 })] }), {}, true],
    ['the smart-filter mask being edited', documentOf({ layers: [bare({ pixelContent: 3 })] }), {}, true],
    ['a layer with pixels', documentOf(), {}, true],
  ];
  for (const [name, doc, appData, expected] of cases) {
    test(`${name}: ${expected}`, () => {
      assert.equal(canCutFromDocument(doc, appData), expected);
      assert.equal(isEnabled(findRow(data, 'Edit', 'Cut'), doc, appData), expected);
    });
  }
});

const withGroupOf = () => documentOf({ layers: [layer(), groupEnd(), layer(), group()], selected: [3] });

describe('layer rules', () => {
  // A pixel layer, then a group holding one layer: the group's entry is index 3.
  const withGroup = (fields) => documentOf({ layers: [layer(), groupEnd(), layer(), group(fields)], selected: [3] });
  const rules = [
    // [name, document, {row: enabled}]
    ['the only layer, at the bottom', documentOf(), { 'Merge Down': false, 'Merge Layers': false, 'Rasterise': false }],
    ['a group selected', withGroup(), { 'Merge Down': false, 'Merge Layers': true }],
    ['a layer above another', documentOf({ layers: [layer(), layer()], selected: [1] }), { 'Merge Down': true, 'Merge Layers': false }],
    ['two layers selected', documentOf({ layers: [layer(), layer()], selected: [1, 0] }), { 'Merge Down': false, 'Merge Layers': true }],
    ['a text layer', documentOf({ layers: [layer({ add: { TySh: {} } })] }), { 'Rasterise': true, 'Rasterise Layer Style': false }],
    ['a layer with effects', documentOf({ layers: [layer({ add: { lmfx: {} } })] }), { 'Rasterise Layer Style': true }],
    ['a group with effects', withGroup({ add: { lmfx: {} } }), { 'Rasterise Layer Style': false }],
    ['a gradient fill', documentOf({ layers: [layer({ add: { GdFl: {} } })] }), { 'Rasterise': true }],
  ];
  for (const [name, doc, expected] of rules) {
    test(name, () => {
      const actual = Object.fromEntries(Object.keys(expected).map((row) => [row, isEnabled(findRow(data, 'Layer', row), doc, {})]));
      assert.deepEqual(actual, expected);
    });
  }

  test('raster and vector mask rows follow the first selected layer', () => {
    const rowsOf = (branch, doc) => findRow(data, 'Layer', branch).item.sub.map((item, i) => isEnabled({ item, index: i }, doc, {}));
    assert.deepEqual(rowsOf('Raster Mask', documentOf()), [true, true, false, false, true, false, false, false]);
    assert.deepEqual(rowsOf('Raster Mask', documentOf({ selectionMask: {} })), [true, true, true, true, true, false, false, false]);
    const mask = { channel: new Uint8Array(4), rect: new Rect(0, 0, 2, 2), defaultColor: 0 };
    assert.deepEqual(rowsOf('Raster Mask', documentOf({ layers: [layer({ mask })] })), [false, false, false, false, false, true, true, true]);
    // Applying the mask needs pixels to apply it to.
    assert.deepEqual(rowsOf('Raster Mask', documentOf({ layers: [layer({ mask, pixels: false })] })), [false, false, false, false, false, true, false, true]);
    assert.deepEqual(rowsOf('Vector Mask', documentOf()), [true, true, true, false, false]);
    assert.deepEqual(rowsOf('Vector Mask', documentOf({ layers: [layer({ add: { vmsk: {} } })] })), [false, false, false, true, true]);
  });

  test('Clipping Mask is ticked for a clipping layer and enabled when a layer lies below it in its group', () => {
    const row = findRow(data, 'Layer', 'Clipping Mask');
    assert.deepEqual(stateOf(row, documentOf({ layers: [layer(), layer({ isClippingMask: true })], selected: [1] }), {}), { enabled: true, checked: true });
    assert.deepEqual(stateOf(row, documentOf({ layers: [layer({ isClippingMask: true })] }), {}), { enabled: false, checked: true });
    assert.deepEqual(stateOf(row, withGroupOf(), {}), { enabled: false, checked: false }, 'a group cannot clip');
    assert.deepEqual(stateOf(row, null, {}), { enabled: false, checked: false });
  });

  test('Desaturate needs a selected layer that is not a smart object', () => {
    const row = findRow(data, 'Image', 'Adjustments', 'Desaturate');
    assert.equal(isEnabled(row, documentOf(), {}), true);
    assert.equal(isEnabled(row, documentOf({ layers: [layer({ add: { placedData: {} } })] }), {}), false);
    assert.equal(isEnabled(row, documentOf({ selected: [] }), {}), false);
  });
});

describe('edit rules', () => {
  test('Fade needs the last step to hold a snapshot of each selected layer, and no free transform under way', () => {
    const row = findRow(data, 'Edit', 'Fade');
    const doc = documentOf({ layers: [layer(), layer()], selected: [1] });
    const fade = (snapshots, appData = {}) => {
      doc.history.clear();
      doc.history.push({ labelKey: 'filters.menu.blur.gaussianBlur', data: { snapshots } });
      return isEnabled(row, doc, appData);
    };
    assert.equal(fade([{ layer: doc.layers[1], pixelContent: 0 }]), true);
    assert.equal(fade([{ layer: doc.layers[1], pixelContent: 0 }], { activeToolId: 'TOOL_FREE_TRANSFORM' }), false);
    assert.equal(fade([{ layer: doc.layers[0], pixelContent: 0 }]), false, 'a layer no longer selected');
    assert.equal(fade([{ layer: doc.layers[1], pixelContent: 1 }]), false, 'the mask was edited, now the pixels are');
    assert.equal(fade([]), false);
    doc.channels.push({ name: 'Alpha 1' });
    assert.equal(fade([{ channelIndex: 0 }]), true, 'an extra channel that still exists');
    doc.history.clear();
    assert.equal(isEnabled(row, doc, {}), false);
  });

  const editable = [
    ['a pixel layer', documentOf(), true, true],
    ['a text layer', documentOf({ layers: [layer({ add: { TySh: {} } })] }), false, false],
    ['a smart object', documentOf({ layers: [layer({ add: { placedData: {} } })] }), false, true],
    ['a locked layer', documentOf({ layers: [layer({ locks: 1 << 31 })] }), false, false],
    ['two layers', documentOf({ layers: [layer(), layer()], selected: [0, 1] }), false, false],
    ['no document', null, false, false],
  ];
  for (const [name, doc, canEdit, canWarp] of editable) {
    test(`${name}: editing rows ${canEdit ? 'on' : 'off'}, Puppet Warp ${canWarp ? 'on' : 'off'}`, () => {
      for (const path of [['Edit', 'Content-Aware Scale'], ['Image', 'Auto Tone'], ['Image', 'Apply Image']]) {
        assert.equal(isEnabled(findRow(data, ...path), doc, {}), canEdit, path.join(' > '));
      }
      assert.equal(isEnabled(findRow(data, 'Edit', 'Puppet Warp'), doc, {}), canWarp);
    });
  }
});

describe('select and view rules', () => {
  test('Quick Mask Mode is ticked exactly while the quick mask exists', () => {
    const row = findRow(data, 'Select', 'Quick Mask Mode');
    assert.deepEqual(stateOf(row, documentOf({ quickMask: true }), {}), { enabled: true, checked: true });
    assert.deepEqual(stateOf(row, documentOf(), {}), { enabled: true, checked: false });
    assert.deepEqual(stateOf(row, null, {}), { enabled: false, checked: false });
  });

  test('the bar has nine Select rows; the tools variant adds Free Transform before Save Selection', () => {
    const bar = buildSelectMenu(false);
    const tools = buildSelectMenu(true);
    assert.equal(bar.items.length, 9);
    assert.deepEqual([tools.items.length, tools.menuActions.length], [10, 10]);
    assert.deepEqual(tools.items.slice(7).map(label), ['Quick Mask Mode', 'Free Transform', 'Save Selection']);
    assert.equal(tools.menuActions[8].documentModelType, 'TOOL_FREE_TRANSFORM');
  });

  test('with extras off every Show row is greyed but keeps its tick; Snap To rows stay enabled', () => {
    const prefs = { showSelectionEdges: true, paths: false, guides: true, showGrid: false, showPixelGrid: true, slices: false };
    const show = findRow(data, 'View', 'Show').item.sub;
    const states = (appData) => show.map((item, i) => stateOf({ item, index: i }, null, appData));
    assert.deepEqual(states({ extras: false, prefs }).map((s) => [s.enabled, s.checked]),
      [[false, true], [false, false], [false, true], [false, false], [false, true], [false, false]]);
    assert.deepEqual(states({ extras: true, prefs }).map((s) => s.enabled), [true, true, true, true, true, true]);
    const snap = findRow(data, 'View', 'Snap To').item.sub;
    const showToggles = [true, false, true, false, true];
    assert.deepEqual(snap.map((item, i) => stateOf({ item, index: i }, null, { extras: false, showToggles })), showToggles.map((checked) => ({ checked })));
  });

  test('Refine Edge needs a selected layer with a non-empty rectangle', () => {
    const row = findRow(data, 'Select', 'Refine Edge');
    assert.equal(isEnabled(row, documentOf(), {}), true);
    assert.equal(isEnabled(row, documentOf({ layers: [layer({ rect: new Rect(0, 0, 0, 5) })] }), {}), false);
  });
});

describe('the Free Transform menu', () => {
  test('Warp needs one selected layer that is neither text nor a group; the modes need nothing', () => {
    const items = getFreeTransformMenuItems();
    const warp = { item: items[5], index: 5 };
    const cases = [
      [null, false],
      [documentOf({ layers: [layer({ add: { TySh: {} } })] }), false],
      [withGroupOf(), false],
      [documentOf({ layers: [layer(), layer()], selected: [0, 1] }), false],
      [documentOf(), true],
    ];
    for (const [doc, expected] of cases) assert.equal(isEnabled(warp, doc, {}), expected);
    assert.deepEqual(items.slice(1, 5).map((item) => item.resolveRowState), [undefined, undefined, undefined, undefined]);
  });

  test('the actions drive the tool they are built for', () => {
    const actions = getFreeTransformActions('TOOL_WARP');
    assert.deepEqual([...new Set(actions.map((a) => a.documentModelType))], ['TOOL_WARP']);
    assert.deepEqual(actions.slice(1, 6).map((a) => a.payload.toolOptions.transformChromeMode), [3, 4, 2, 1, -1]);
    assert.deepEqual(actions.slice(6, 9).map((a) => a.payload.gestureValue / Math.PI), [-0.5, -1.5, 1]);
    assert.deepEqual(actions.slice(9).map((a) => a.payload.gestureValue), [{ x: -1, y: 1 }, { x: 1, y: -1 }]);
    assert.equal(getFreeTransformActions()[0].documentModelType, 'TOOL_FREE_TRANSFORM');
    assert.deepEqual(findRow(data, 'Edit', 'Transform').action.sub, getFreeTransformActions());
  });
});

describe('generated rows', () => {
  afterEach(() => Locale.init(english));

  test('Open Recent lists the five newest files, newest first', async () => {
    for (let i = 1; i <= 6; i++) await recordRecentFile({ name: `f${i}.png`, path: `/pics/f${i}.png` });
    const recent = findRow([buildFileMenu()], 'File', 'Open Recent');
    assert.deepEqual(recent.item.sub.map(label), ['f6.png', 'f5.png', 'f4.png', 'f3.png', 'f2.png']);
    assert.deepEqual(recent.action.sub[0].payload, { dispatchKind: 'openRecentFile', filePath: '/pics/f6.png', fileName: 'f6.png' });
  });

  test('on macOS the File menu ends with Script and has no Exit', () => {
    const mac = withNavigator({ platform: 'MacIntel' }, () => buildFileMenu());
    const other = withNavigator({ platform: 'Linux x86_64' }, () => buildFileMenu());
    assert.deepEqual([mac.items.length, other.items.length], [11, 12]);
    assert.deepEqual([mac.items.at(-1).name, !!mac.items.at(-1).separatorAfter], ['file.script', false]);
    assert.deepEqual([other.items.at(-1).name, other.items.at(-2).separatorAfter], ['file.exit', true]);
  });

  test('a document opened from a smart object saves as "Save (Smart Object)"', () => {
    const row = findRow(data, 'File', 'Save ...');
    assert.equal(stateOf(row, documentOf(), {}).labelOverride, 'Save');
    assert.equal(stateOf(row, documentOf({ parentDocRef: {} }), {}).labelOverride, 'Save (Smart Object)');
  });

  test('adjustment rows carry shortcut text, separators, and "..." for their editors', () => {
    const sub = buildImageMenu().items[0].sub;
    assert.deepEqual(sub.map((i) => [label(i), i.shortcut ?? null, !!i.separatorAfter, !!i.opensDialog]).slice(0, 4), [
      ['Brightness/Contrast', null, false, true],
      ['Levels', 'Ctrl + L', false, true],
      ['Curves', 'Ctrl + M', false, true],
      ['Exposure', null, true, true],
    ]);
    assert.deepEqual(sub.slice(15, 19).map(label), ['Selective Colour', 'Shadows/Highlights', 'Desaturate', 'Replace Colour']);
  });

  test('a filter group marks the filters that take parameters', () => {
    const sharpen = findRow(data, 'Filter', 'Sharpen').item.sub;
    assert.deepEqual(sharpen.filter((i) => i.opensDialog).map(label), ['Smart Sharpen', 'Unsharp Mask']);
    const blur = findRow(data, 'Filter', 'Blur');
    assert.deepEqual(blur.action.sub[1].payload, { actionKind: 'start', operationId: 'Blr ' }, 'ids keep their trailing blank');
  });

  test('the Window menu lists the registry, the marked panels under More, ticked while open', () => {
    const panel = (name, panelId) => ({ panel: { name, panelId } });
    const registry = [panel('panels.actions', '11'), { ...panel('CSS', '6'), windowMoreMenuOnly: true }, panel('panels.layers', '2'), panel('OCR', 'plg_ocr')];
    const menu = buildWindowMenu(() => registry);
    assert.deepEqual(menu.items.map(label), ['More', 'Actions', 'Layers', 'OCR']);
    assert.deepEqual(menu.items[0].sub.map(label), ['CSS']);
    const appData = { effectRows: [2, 'plg_ocr'] };
    assert.deepEqual(menu.items.slice(1).map((item, i) => stateOf({ item, index: i }, null, appData)), [{ checked: false }, { checked: true }, { checked: true }]);
    assert.deepEqual(menu.menuActions[2].payload, { dispatchKind: 'registerFontFaceFromUrlParam', dialogRouteId: '2' });
  });

  test('languages: English first, then preferred ones, then the rest; only the active one ticked', async () => {
    const languages = ['fr', 'de', 'en', 'ja', 'cs'].map((code) => ({ name: `name-${code}`, code }));
    Locale.init({ languages, tables: { en: englishTable(), de: {} } }, 'de');
    const menu = withNavigator({ platform: 'Linux', languages: ['ja-JP'] }, () => buildMoreMenu());
    const rows = menu.items[0].sub;
    const actions = menu.menuActions[0].sub;
    assert.deepEqual(rows.map((r) => r.shortcut ?? null), ['en', 'ja', 'cs', 'de', 'fr', null]);
    assert.deepEqual(rows.slice(0, 5).map((item, i) => stateOf({ item, index: i }).checked), [false, false, false, true, false]);
    assert.deepEqual(actions.slice(0, 5).map((a) => a.payload.lang), [2, 3, 4, 1, 0]);
    assert.equal(actions[5].payload.dispatchKind, 'openTranslateLink');
  });

  test('a theme row is ticked for the active theme; without appData the first theme is', () => {
    assert.equal(menuWhenThemeSelected(0)(null, undefined).checked, true);
    assert.equal(menuWhenThemeSelected(2)(null, undefined).checked, false);
    assert.deepEqual([0, 1, 2].map((i) => menuWhenThemeSelected(i)(null, { theme: 2 }).checked), [false, false, true]);
  });
});
