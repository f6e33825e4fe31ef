// The native menu layout: accelerator tokens, the record built from the
// tree, and its install through the host bridge.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Locale } from '../../src/core/i18n/locale.js';
import { KeyboardHandler as K } from '../../src/core/keyboard-handler.js';
import { createMenuBarData } from '../../src/ui/menu/menu-bar-data.js';
import {
  HTML_MENU_HIDDEN_CLASS,
  installNativeMenuFromMenuBarData,
  isNativeMenuBarInstalled,
} from '../../src/ui/menu/native-menu-bridge.js';
import { buildNativeMenuSpec, isMacOSHost, shortcutKeysToNativeAccelerator } from '../../src/ui/menu/native-menu-layout.js';
import { engineForTests } from './helpers/engine.mjs';
import { englishTable } from './helpers/menus.mjs';

function withNavigator(value, fn) {
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  if (value === undefined) delete globalThis.navigator;
  else Object.defineProperty(globalThis, 'navigator', { value, configurable: true, writable: true });
  try {
    return fn();
  } finally {
    if (saved) Object.defineProperty(globalThis, 'navigator', saved);
    else delete globalThis.navigator;
  }
}

before(async () => {
  await engineForTests();
  Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } });
});

describe('accelerator tokens', () => {
  const cases = [
    [[K.Alt, K.Ctrl, K.KeyN], 'Alt+CmdOrCtrl+KeyN'],
    [[K.Shift, K.Ctrl, K.KeyZ], 'Shift+CmdOrCtrl+KeyZ'],
    [[K.Ctrl, K.Plus], 'CmdOrCtrl+Plus'],
    [[K.Ctrl, K.Minus], 'CmdOrCtrl+Minus'],
    [[K.Ctrl, K.Digit0], 'CmdOrCtrl+Digit0'],
    [[K.Ctrl, K.Digit1], 'CmdOrCtrl+Digit1'],
    [[K.CtrlOrAlt, K.KeyX], 'CmdOrCtrl+KeyX'],
    [[K.KeyQ], 'KeyQ'],
    [[K.Shift, K.F5], 'Shift+F5'],
    [[K.F6], 'F6'],
    [[K.Ctrl, K.Period], 'CmdOrCtrl'],
    [[K.Shift, K.Ctrl, K.BracketRight], 'Shift+CmdOrCtrl'],
    [[K.Ctrl, K.Semicolon], 'CmdOrCtrl'],
    [[K.Ctrl, K.Digit5], 'CmdOrCtrl'],
    [[K.Period], null],
    [[{ label: 'q', codes: [] }], 'KeyQ'],
    [[{ label: ' ', codes: [] }], 'Space'],
    [[], null],
    ['Shift+F6', 'Shift+F6'],
    ['Ctrl + L', 'Ctrl + L'],
    ['', ''],
    [null, null],
    [undefined, null],
    [42, null],
  ];
  for (const [keys, expected] of cases) {
    const name = Array.isArray(keys) ? keys.map((k) => k.label).join(',') || '(no keys)' : JSON.stringify(keys);
    test(`${name} -> ${JSON.stringify(expected)}`, () => assert.equal(shortcutKeysToNativeAccelerator(keys), expected));
  }
});

describe('the macOS check', () => {
  const cases = [
    ['no navigator', undefined, false],
    ['the platform hint', { userAgentData: { platform: 'macOS' }, platform: 'Linux' }, true],
    ['an empty hint falls back to the platform', { userAgentData: { platform: '' }, platform: 'MacIntel' }, true],
    ['Linux', { platform: 'Linux x86_64' }, false],
    ['no platform at all', {}, false],
  ];
  for (const [name, nav, expected] of cases) test(`${name}: ${expected}`, () => assert.equal(withNavigator(nav, isMacOSHost), expected));
});

describe('the layout', () => {
  const ui = (dispatchKind) => ({ appEventType: 'uiDispatch', payload: { dispatchKind } });
  const tree = [
    {
      name: 'topMenu.file',
      items: [
        { name: 'file.open', shortcut: [K.Ctrl, K.KeyO], opensDialog: true },
        { name: 'Save ...', resolveRowState: () => ({ labelOverride: '' }) },
        { name: 'adjustments.blackWhite', separatorAfter: true, resolveRowState: () => ({ enabled: false, checked: null }) },
        { name: ['VAR0 90° ↻', 'edit.rotate'], resolveRowState: () => ({ checked: true, enabled: null }) },
        { name: 'file.openRecent', sub: [{ name: 'a.png' }] },
        { name: 'Actions only', sub: [{ name: 'x' }] },
        { name: 'Orphan' },
        { name: 'No sub', shortcut: '' },
        { name: [''], resolveRowState: () => null },
      ],
      menuActions: [ui('pickLocalFiles'), ui('saveOrCommitDocument'), ui('x'), ui('y'), { sub: [ui('openRecentFile')] }, { sub: [] }, {}, { sub: [ui('z')] }, ui('w')],
    },
    { name: 'R&D', items: [], menuActions: [] },
  ];

  test('rows become labelled items with their paths, states and accelerators', () => {
    const spec = withNavigator({ platform: 'Linux' }, () => buildNativeMenuSpec(tree, null, null));
    assert.deepEqual(spec, {
      hideHtmlMenuBar: false,
      menus: [
        {
          title: 'File',
          items: [
            { label: 'Open...', path: [0, 0], accelerator: 'CmdOrCtrl+KeyO', enabled: true },
            { label: 'Save ...', path: [0, 1], enabled: true },
            { label: 'Black && White', path: [0, 2], enabled: false, separatorAfter: true },
            { label: 'Rotate 90° ↻', path: [0, 3], enabled: true, checked: true },
            { label: 'Open Recent', submenu: [{ label: 'a.png', path: [0, 4, 0], enabled: true }], enabled: true },
            { label: 'Actions only', submenu: [{ label: 'x', enabled: true }], enabled: true },
            { label: 'Orphan', enabled: true },
            { label: 'No sub', submenu: [], enabled: true },
            { label: '', path: [0, 8], enabled: true },
          ],
        },
        { title: 'R&&D', items: [] },
      ],
    });
  });

  test('the real tree: rule states for the document, every accelerator a token or a written shortcut', () => {
    const data = createMenuBarData(() => []);
    const spec = withNavigator({ platform: 'Linux' }, () => buildNativeMenuSpec(data, null, {}));
    const file = spec.menus[0].items;
    assert.deepEqual(file.at(-1), { label: 'Exit', path: [0, 11], enabled: true });
    assert.deepEqual(file[5], { label: 'Save', path: [0, 5], accelerator: 'CmdOrCtrl+KeyS', enabled: false });
    const image = spec.menus[2].items;
    assert.equal(image[9].accelerator, 'CmdOrCtrl', 'the full stop of Trim has no token');
    assert.equal(image[0].submenu[1].accelerator, 'Ctrl + L', 'a formatted shortcut goes as written');
    assert.equal(image[0].submenu[7].label, 'Black && White');
    assert.equal(spec.menus.length, 9);
    assert.deepEqual(spec.menus.map((m) => m.title), ['File', 'Edit', 'Image', 'Layer', 'Select', 'Filter', 'View', 'Window', 'More']);
  });

  test('a rule that throws leaves its row at the defaults', () => {
    const warn = console.warn;
    console.warn = () => {};
    try {
      const spec = buildNativeMenuSpec([{ name: 'M', items: [{ name: 'X', resolveRowState: () => { throw new Error('bad'); } }], menuActions: [ui('x')] }]);
      assert.deepEqual(spec.menus[0].items, [{ label: 'X', path: [0, 0], enabled: true }]);
    } finally {
      console.warn = warn;
    }
  });
});

describe('installing through the host', () => {
  const sent = [];
  let answer = () => Promise.resolve(null);
  const bodyClasses = new Set();
  before(() => {
    globalThis.window = { __QUILLAVENT__: { core: { invoke: (command, args) => (sent.push([command, args, new Set(bodyClasses)]), answer()) } } };
    globalThis.document = { body: { classList: { toggle: (c, on) => (on ? bodyClasses.add(c) : bodyClasses.delete(c)) } } };
  });
  after(() => {
    delete globalThis.window;
    delete globalThis.document;
  });

  const options = () => ({ getMenuData: () => [{ name: 'topMenu.file', items: [{ name: 'file.open' }], menuActions: [{ appEventType: 'uiDispatch' }] }] });

  test('a refused layout rejects with the host text and leaves the flag down', async () => {
    answer = () => Promise.reject('invalid args `spec`');
    await assert.rejects(withNavigator({ platform: 'Linux' }, () => installNativeMenuFromMenuBarData(options())), (e) => e === 'invalid args `spec`');
    assert.equal(isNativeMenuBarInstalled(), false);
  });

  test('on macOS the strip is hidden before the host answers, and the layout hears of it after', async () => {
    answer = () => Promise.resolve(null);
    sent.length = 0;
    let hiddenCalls = 0;
    const done = withNavigator({ platform: 'MacIntel' }, () => installNativeMenuFromMenuBarData({ ...options(), onHtmlMenuBarHidden: () => hiddenCalls++ }));
    assert.equal(hiddenCalls, 0);
    await done;
    const [[command, args, classesWhenSent]] = sent;
    assert.equal(command, 'quillavent_install_native_menu');
    assert.equal(args.spec.hideHtmlMenuBar, true);
    assert.deepEqual(args.spec.menus, [{ title: 'File', items: [{ label: 'Open', path: [0, 0], enabled: true }] }]);
    assert.ok(classesWhenSent.has(HTML_MENU_HIDDEN_CLASS));
    assert.equal(hiddenCalls, 1);
    assert.equal(isNativeMenuBarInstalled(), true);
  });

  test('off macOS the strip stays', async () => {
    bodyClasses.clear();
    let hiddenCalls = 0;
    await withNavigator({ platform: 'Linux' }, () => installNativeMenuFromMenuBarData({ ...options(), onHtmlMenuBarHidden: () => hiddenCalls++ }));
    assert.deepEqual([bodyClasses.size, hiddenCalls], [0, 0]);
  });
});

test('without the host nothing is sent and the promise resolves', async () => {
  assert.equal(await installNativeMenuFromMenuBarData({ getMenuData: () => { throw new Error('not read'); } }), undefined);
});
