// The key table built from the menu tree: which row a key press stands for,
// when that row may run, where the focus keeps the keys, and the controller's
// side: performing a row, the notice for a command nothing performs, choosing
// a tool.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { AppEvent, EventEmitter, EventType } from '../../src/core/events.js';
import { get as t, Locale } from '../../src/core/i18n/locale.js';
import { KeyboardHandler as K } from '../../src/core/keyboard-handler.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { UiCommand } from '../../src/core/ui-command.js';
import { ToolId } from '../../src/document/model/routing-ids.js';
import { createMenuBarData } from '../../src/ui/menu/menu-bar-data.js';
import { AppController } from '../../src/ui/shell/app-controller.js';
import '../../src/ui/shell/app-controller-keys.js';
import { provideService, uiCommandHandlers } from '../../src/ui/shell/app-extensions.js';
import {
  buildKeyTable,
  collectShortcutRows,
  focusKeepsKeys,
  isShortcutRowEnabled,
  matchKeyEvent,
  shortcutCombos,
} from '../../src/ui/shell/key-tables.js';
import '../../src/ui/shell/shell-commands.js';
import '../../src/ui/shell/tool-activation.js';
import { engineForTests } from './helpers/engine.mjs';
import { documentOf, englishTable } from './helpers/menus.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const languages = JSON.parse(fs.readFileSync(path.join(root, 'src/core/i18n/locales/languages.json'), 'utf8'));

// A row as the user finds it: its labels from the top menu down.
const where = (row) => (row ? [t(data[row.path[0]].name), ...row.rows.map(({ item }) => t(item.name))].join(' > ') : null);
const press = (code, mods = '', key = undefined) => ({
  code,
  key,
  ctrlKey: mods.includes('ctrl'),
  shiftKey: mods.includes('shift'),
  altKey: mods.includes('alt'),
  metaKey: mods.includes('meta'),
});

let data;
let table;
before(async () => {
  await engineForTests();
  // Every language, so the Language rows show their codes as shortcuts.
  Locale.init({ languages, tables: { en: englishTable() } }, 'en');
  data = createMenuBarData(() => []);
  table = buildKeyTable(data);
});

describe('the table built from the menus', () => {
  test('every shown shortcut is a key combination of its row; only Ctrl + J is claimed twice, and the first row keeps it', () => {
    const rows = collectShortcutRows(data);
    const notKeys = rows.filter((r) => shortcutCombos(r.shortcut).length === 0).map((r) => r.shortcut);
    assert.deepEqual(notKeys, languages.map((l) => l.code), 'only the language codes name no keys');
    const lost = [];
    for (const row of rows) {
      for (const combo of shortcutCombos(row.shortcut)) {
        for (const code of combo.key.codes) {
          const holder = matchKeyEvent(table, { code, ctrlKey: combo.ctrl, shiftKey: combo.shift, altKey: combo.alt });
          if (where(holder) !== where(row)) lost.push(`${where(row)} to ${where(holder)}`);
        }
      }
    }
    assert.deepEqual([...new Set(lost)], ['Layer > Duplicate Layer to Layer > New > Layer Via Copy']);
    assert.deepEqual([...new Set(table.overruled.map((o) => `${where(o.row)} to ${where(o.holder)}`))], lost);
  });

  test('string shortcuts that name keys are read as keys', () => {
    const cases = [
      ['Delete', [{ ctrl: false, shift: false, alt: false, key: K.Delete }]],
      ['Shift+F6', [{ ctrl: false, shift: true, alt: false, key: K.F6 }]],
      ['Ctrl + L', [{ ctrl: true, shift: false, alt: false, key: K.KeyL }]],
      ['Shift+Alt+Ctrl + T', [{ ctrl: true, shift: true, alt: true, key: K.KeyT }]],
      ['Ctrl + +', [{ ctrl: true, shift: false, alt: false, key: K.Plus }]],
      ['⌘ + L', [{ ctrl: true, shift: false, alt: false, key: K.KeyL }]],
      ['de', []],
      ['Ctrl + ', []],
      ['Ctrl+L+M', []],
      ['', []],
    ];
    for (const [text, combos] of cases) assert.deepEqual(shortcutCombos(text), combos, text);
    assert.deepEqual(shortcutCombos([K.CtrlOrAlt, K.KeyX]).map((c) => [c.ctrl, c.alt]), [[true, false], [false, true]]);
    assert.deepEqual(shortcutCombos([K.Ctrl, K.Shift]), [], 'modifiers alone are no combination');
  });
});

describe('matching a key press', () => {
  const cases = [
    ['Ctrl + O', press('KeyO', 'ctrl'), 'File > Open'],
    ['Shift+Ctrl + S', press('KeyS', 'ctrl shift'), 'File > Save as'],
    ['Alt+Shift+Ctrl + S', press('KeyS', 'ctrl shift alt'), 'File > Export > Export as'],
    ['Delete alone', press('Delete'), 'Edit > Clear'],
    ['Shift + F5', press('F5', 'shift'), 'Edit > Fill'],
    ['the string shortcut of Free Transform > Again', press('KeyT', 'ctrl shift alt'), 'Edit > Transform > Again'],
    ['an adjustment shortcut', press('KeyL', 'ctrl'), 'Image > Adjustments > Levels'],
    ['Shift+F6', press('F6', 'shift'), 'Select > Modify > Feather'],
    ['a single letter', press('KeyQ'), 'Select > Quick Mask Mode'],
    ['the keypad digit', press('Numpad0', 'ctrl'), 'View > Fit The Area'],
    ['Ctrl + + on "="', press('Equal', 'ctrl', '='), 'View > Zoom In'],
    ['Ctrl + + typed with Shift', press('Equal', 'ctrl shift', '+'), 'View > Zoom In'],
    ['Ctrl + ; under View > Show', press('Semicolon', 'ctrl'), 'View > Show > Guides'],
    ['Ctrl + .', press('Period', 'ctrl'), 'Image > Trim'],
    ['a letter without its Ctrl', press('KeyO'), null],
    ['an extra Shift that types no other key', press('KeyO', 'ctrl shift', 'O'), null],
    ['the Super key', press('KeyO', 'ctrl meta'), null],
    ['Ctrl alone', press('ControlLeft', 'ctrl'), null],
    ['an unknown code', press('Unidentified', 'ctrl'), null],
    ['no code', press('', 'ctrl'), null],
    ['a code that is no string', { code: 42, ctrlKey: true }, null],
    ['a composing key', { ...press('KeyO', 'ctrl'), isComposing: true }, null],
  ];
  for (const [name, event, expected] of cases) {
    test(name, () => assert.equal(where(matchKeyEvent(table, event)), expected));
  }

  test('no table or no event matches nothing', () => {
    assert.equal(matchKeyEvent(null, press('KeyO', 'ctrl')), null);
    assert.equal(matchKeyEvent(table, null), null);
    assert.equal(matchKeyEvent(buildKeyTable(undefined), press('KeyO', 'ctrl')), null);
  });
});

describe('whether the row may run', () => {
  const withSelection = () => documentOf({ selectionMask: { rect: { x: 0, y: 0, width: 1, height: 1 } } });
  const cases = [
    ['Open needs no document', press('KeyO', 'ctrl'), null, {}, true],
    ['Save needs one', press('KeyS', 'ctrl'), null, {}, false],
    ['Save with a document', press('KeyS', 'ctrl'), documentOf(), {}, true],
    ['Levels is greyed with its Adjustments row', press('KeyL', 'ctrl'), null, {}, false],
    ['Levels with a document', press('KeyL', 'ctrl'), documentOf(), {}, true],
    ['Deselect without a selection', press('KeyD', 'ctrl'), documentOf(), {}, false],
    ['Deselect with one', press('KeyD', 'ctrl'), withSelection(), {}, true],
    ['Guides while Extras is off', press('Semicolon', 'ctrl'), null, { extras: false }, false],
    ['Guides with Extras on', press('Semicolon', 'ctrl'), null, { extras: true }, true],
    ['Edit hidden by a launch payload', press('KeyK', 'ctrl'), null, { menuVisibility: [1, 0] }, false],
    ['File shown by it', press('KeyO', 'ctrl'), null, { menuVisibility: [1, 0] }, true],
    ['a row it hides', press('KeyK', 'ctrl'), null, { menuVisibility: [1, [1, 1]] }, false],
    ['a row it shows', press('KeyZ', 'ctrl'), documentOf(), { menuVisibility: [1, [1, 1, 1]] }, true],
    ['a submenu row it shows', press('KeyT', 'ctrl shift alt'), documentOf(), { menuVisibility: [0, [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, [1]]] }, true],
    ['a submenu row under a hidden branch', press('KeyT', 'ctrl shift alt'), documentOf(), { menuVisibility: [0, [1]] }, false],
  ];
  for (const [name, event, doc, appData, expected] of cases) {
    test(name, () => assert.equal(isShortcutRowEnabled(matchKeyEvent(table, event), doc, { extras: true, ...appData }), expected));
  }
});

describe('where the focus keeps the keys', () => {
  const element = (tagName, fields = {}, inDialog = false) => ({ tagName, ...fields, closest: (sel) => (inDialog && sel === '.qv-dialog' ? {} : null) });
  const cases = [
    ['a text field', element('INPUT', { type: 'text' }), true],
    ['a field without a type', element('input', { type: '' }), true],
    ['a number field', element('INPUT', { type: 'number' }), true],
    ['a check box outside dialogs', element('INPUT', { type: 'checkbox' }), false],
    ['a text area', element('TEXTAREA'), true],
    ['a selection list', element('SELECT'), true],
    ['editable text', element('DIV', { isContentEditable: true }), true],
    ['a plugin frame', element('IFRAME'), true],
    ["a dialog's button", element('BUTTON', {}, true), true],
    ['a button of the window', element('BUTTON'), false],
    ['the page itself', element('BODY'), false],
    ['nothing', null, false],
    ['something that is no element', { tagName: 7 }, false],
  ];
  for (const [name, active, expected] of cases) test(name, () => assert.equal(focusKeepsKeys(active), expected));
});

describe('the controller', () => {
  let toasts;
  let warned;
  const warn = console.warn;
  before(() => {
    provideService('menus', { MenuBar: { data } });
    setToastPresenter((message) => toasts.push(message));
  });
  after(() => {
    provideService('menus', null);
    setToastPresenter(null);
  });
  afterEach(() => {
    console.warn = warn;
    delete globalThis.document;
  });

  function controller({ doc = null, appData = {} } = {}) {
    toasts = [];
    warned = [];
    console.warn = (...a) => warned.push(a.join(' '));
    // An emitter with the controller's methods, without its window.
    const app = Reflect.construct(EventEmitter, [], AppController);
    const sent = [];
    Object.assign(app, {
      sent,
      popupsClosed: 0,
      appData: { extras: true, activeToolId: null, ...appData },
      toolRegistry: new Map(),
      getCurrentDoc: () => doc,
      overlayManager: { removeAllPopups: () => app.popupsClosed++, closeTopPopup: () => false },
      commandPalette: { isOpen: false },
      dialogHost: { handleKey: () => false, activeDialog: () => null },
      dialogs: new Map(),
    });
    // What reaches the routing, before the handlers run.
    const route = app.dispatch;
    app.dispatch = (evt) => {
      sent.push(evt);
      route.call(app, evt);
    };
    return app;
  }
  const keyDown = (app, event) => {
    const e = { ...event, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
    app.handleKeyDown(e);
    return e.defaultPrevented;
  };

  test('Ctrl + K performs Preferences as choosing it does, closing open menus, and names the row in the notice', () => {
    const app = controller();
    assert.equal(keyDown(app, press('KeyK', 'ctrl')), true);
    assert.equal(app.popupsClosed, 1);
    assert.deepEqual(app.sent.map((e) => [e.type, e.data, e.commandLabel]), [
      ['uiDispatch', { dispatchKind: 'dispatchAppDialogRouter', dialogRouteId: 'preferences' }, 'Preferences'],
    ]);
    assert.notEqual(app.sent[0].data, data[1].menuActions[18].payload, 'the event carries a copy of the row payload');
  });

  test('a greyed row takes its keys and sends nothing; a key of no row passes on', () => {
    const app = controller();
    assert.equal(keyDown(app, press('KeyS', 'ctrl')), true);
    assert.equal(keyDown(app, press('KeyW', 'ctrl')), false);
    assert.equal(keyDown(app, press('Unidentified')), false);
    assert.deepEqual(app.sent, []);
  });

  test('keys typed into a text field, with the palette open, or already taken stay there', () => {
    const app = controller();
    globalThis.document = { activeElement: { tagName: 'INPUT', type: 'search', closest: () => null } };
    assert.equal(keyDown(app, press('KeyO', 'ctrl')), false);
    delete globalThis.document;
    app.commandPalette.isOpen = true;
    assert.equal(keyDown(app, press('KeyO', 'ctrl')), false);
    app.commandPalette.isOpen = false;
    app.handleKeyDown({ ...press('KeyO', 'ctrl'), defaultPrevented: true, preventDefault() {} });
    assert.deepEqual(app.sent, []);
  });

  test('a command nothing performs is said every time, by the label of its row, and logged once', () => {
    const app = controller({ doc: documentOf() });
    keyDown(app, press('KeyI', 'ctrl alt'));
    keyDown(app, press('KeyI', 'ctrl alt'));
    assert.equal(app.sent.length, 2, 'both presses sent the command');
    assert.deepEqual(toasts, ['Image Size is not available in this editor.', 'Image Size is not available in this editor.']);
    assert.deepEqual(warned, ['Quillavent: nothing handles dialog isize']);
    // Two rows of one channel are two commands: each is named, the channel logged once.
    keyDown(app, press('Equal', 'ctrl', '='));
    keyDown(app, press('Minus', 'ctrl', '-'));
    keyDown(app, press('Equal', 'ctrl', '='));
    assert.deepEqual(toasts.slice(2), ['Zoom In is not available in this editor.', 'Zoom Out is not available in this editor.',
      'Zoom In is not available in this editor.']);
    assert.deepEqual(warned.slice(1), ['Quillavent: nothing handles documentAction TOOL_ZOOM']);
    // Without a row behind it, the command is only logged.
    app.dispatch(Object.assign(new AppEvent(EventType.uiDispatch, true), { data: { dispatchKind: 'nothingLikeThis' } }));
    assert.equal(toasts.length, 5);
    assert.equal(warned.length, 3);
  });

  test('choosing a tool makes it active, hands it its options and updates the strip, panels and menus', () => {
    const app = controller();
    const calls = [];
    app.toolRegistry.set(ToolId.TOOL_FREE_TRANSFORM, { activate: (options) => calls.push(['activate', options]) });
    app.toolOptionStrip = { showActiveTool: () => calls.push(['strip', app.appData.activeToolId]) };
    app.updateAllPanels = (kind) => calls.push(['panels', kind]);
    app.refreshNativeMenuBar = () => calls.push(['menus']);
    const choose = (toolId, data) => {
      const evt = new AppEvent(EventType.uiDispatch, true);
      Object.assign(evt, { routingChannel: toolId, data: { dispatchKind: UiCommand.setActiveToolPanelMode, ...data }, commandLabel: `Tool ${toolId}` });
      uiCommandHandlers.get(UiCommand.setActiveToolPanelMode)(app, evt);
    };
    choose(ToolId.TOOL_FREE_TRANSFORM, { toolOptions: { transformChromeMode: 4 } });
    assert.deepEqual(calls, [['activate', { transformChromeMode: 4 }], ['strip', 'TOOL_FREE_TRANSFORM'], ['panels', 'ALL'], ['menus']]);
    calls.length = 0;
    choose(ToolId.TOOL_FREE_TRANSFORM);
    assert.deepEqual(calls[0], ['activate', {}]);
    // A tool with a bar and nothing behind it yet still shows its bar.
    calls.length = 0;
    choose(ToolId.TOOL_RECT_SELECT);
    assert.equal(app.appData.activeToolId, ToolId.TOOL_RECT_SELECT);
    assert.deepEqual(calls[0], ['strip', 'TOOL_RECT_SELECT']);
    // A tool with neither, and a channel that is no tool, are commands nothing performs.
    calls.length = 0;
    choose(ToolId.TOOL_ZOOM);
    choose('EVENT_HISTORY');
    choose(undefined);
    assert.deepEqual(calls, []);
    assert.equal(app.appData.activeToolId, ToolId.TOOL_RECT_SELECT);
    assert.deepEqual(toasts, ['Tool TOOL_ZOOM is not available in this editor.', 'Tool EVENT_HISTORY is not available in this editor.',
      'Tool undefined is not available in this editor.']);
  });
});
