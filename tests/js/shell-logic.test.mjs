import assert from 'node:assert/strict';
import { afterEach, before, beforeEach, describe, test } from 'node:test';
import { AppEvent, EventType } from '../../src/core/events.js';
import { Locale } from '../../src/core/i18n/locale.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { UiCommand } from '../../src/core/ui-command.js';
import { createAppData } from '../../src/ui/config/app-data.js';
import { KeyboardHandler as K } from '../../src/core/keyboard-handler.js';
import { iconImgHtml } from '../../src/ui/config/icons.js';
import { PopupTypes } from '../../src/ui/config/popup-types.js';
import { ThemeConfig } from '../../src/ui/config/theme-config.js';
import {
  addPanelToEffectRows,
  findPanelInEffectRowsIndex,
  isPanelInEffectRows,
  normalizePanelId,
  removePanelFromEffectRows,
} from '../../src/ui/layout/open-panels.js';
import { collectCommandPaletteRows, filterCommandPaletteRows } from '../../src/ui/shell/command-palette.js';
import { AppController } from '../../src/ui/shell/app-controller.js';
import { NATIVE_MENU_REFRESH_DEBOUNCE_MS } from '../../src/ui/shell/app-controller-menus.js';
import { provideService, uiCommandHandlers } from '../../src/ui/shell/app-extensions.js';
import { fakeTimeouts } from './helpers/fake-timeouts.mjs';
import { englishTable } from './helpers/menus.mjs';

Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: { m: { file: 'File', open: 'Open', recent: 'Open Recent', save: 'Save' } } } });

describe('the open-panel list', () => {
  const cases = [
    ['"16" is the number 16', '16', 16],
    ['a number stays a number', 7, 7],
    ['a leading number is read', '12abc', 12],
    ['a plugin id stays text', 'plg_ocr', 'plg_ocr'],
  ];
  for (const [name, id, expected] of cases) test(`normalizePanelId: ${name}`, () => assert.equal(normalizePanelId(id), expected));

  test('finds ids by number or text and plugin ids only by equal text', () => {
    assert.equal(findPanelInEffectRowsIndex('16', [2, 16]), 1);
    assert.equal(findPanelInEffectRowsIndex(2, ['2', 16]), 0);
    assert.equal(findPanelInEffectRowsIndex('plg_a', [2, 'plg_a']), 1);
    assert.equal(findPanelInEffectRowsIndex('plg_A', [2, 'plg_a']), -1);
    assert.equal(findPanelInEffectRowsIndex('2', null), -1);
    assert.equal(isPanelInEffectRows('2', null), false);
    assert.equal(isPanelInEffectRows('2', { effectRows: null }), false);
  });

  test('adds once, as a number, and removes exactly one entry', () => {
    const appData = { effectRows: [2, 16] };
    assert.equal(addPanelToEffectRows('12', appData), true);
    assert.equal(addPanelToEffectRows(12, appData), false);
    assert.deepEqual(appData.effectRows, [2, 16, 12]);
    assert.equal(removePanelFromEffectRows('16', appData), true);
    assert.equal(removePanelFromEffectRows('16', appData), false);
    assert.deepEqual(appData.effectRows, [2, 12]);
  });
});

describe('the command palette rows', () => {
  const ui = (dispatchKind, extra = {}) => ({ appEventType: 'uiDispatch', payload: { dispatchKind, ...extra } });
  const menu = [
    {
      name: 'm.file',
      items: [
        { name: 'm.open', shortcut: [K.Ctrl, K.KeyO] },
        { name: 'm.recent', sub: [{ name: 'a.png' }, { name: 'b.png' }] },
        { name: 'Save ...', resolveRowState: (doc) => ({ enabled: !!doc, labelOverride: 'm.save' }) },
        { name: 'Branch only in items', sub: [{ name: 'orphan' }] },
        { name: 'No action' },
      ],
      menuActions: [
        ui('pickLocalFiles'),
        { sub: [ui('openRecentFile', { filePath: '/a.png' }), ui('openRecentFile', { filePath: '/b.png' })] },
        ui('saveOrCommitDocument'),
        ui('never'),
      ],
    },
    { name: 'Tools', items: [{ name: 'Zoom', resolveRowState: () => ({ labelOverride: 'Zoom In' }) }], menuActions: [{ appEventType: 'documentAction', documentModelType: 'TOOL_ZOOM', payload: { actionKind: 'zoom' } }] },
  ];

  test('every reachable leaf with its label path and index path; a disabled row is left out', () => {
    const rows = collectCommandPaletteRows(menu, null, {});
    assert.deepEqual(rows.map((r) => [r.labels.join(' > '), r.path]), [
      ['File > Open', [0, 0]],
      ['File > Open Recent > a.png', [0, 1, 0]],
      ['File > Open Recent > b.png', [0, 1, 1]],
      ['Tools > Zoom In', [1, 0]],
    ]);
    assert.equal(rows[1].action, menu[0].menuActions[1].sub[0], 'the stored action itself');
  });

  test('a row enabled for the document shows its label override', () => {
    const rows = collectCommandPaletteRows(menu, { name: 'doc' }, {});
    assert.ok(rows.some((r) => r.labels.join(' > ') === 'File > m.save'));
  });

  test('a disabled branch hides everything below it', () => {
    const tree = [{ name: 'Top', items: [{ name: 'Sub', sub: [{ name: 'Leaf' }], resolveRowState: () => ({ enabled: false }) }], menuActions: [{ sub: [ui('x')] }] }];
    assert.deepEqual(collectCommandPaletteRows(tree), []);
  });

  test('every typed word must appear in the label path, in any case', () => {
    const rows = collectCommandPaletteRows(menu);
    const labels = (q) => filterCommandPaletteRows(rows, q).map((r) => r.labels.at(-1));
    assert.deepEqual(labels(''), ['Open', 'a.png', 'b.png', 'Zoom In']);
    assert.deepEqual(labels('RECENT b'), ['b.png']);
    assert.deepEqual(labels('file open'), ['Open', 'a.png', 'b.png']);
    assert.deepEqual(labels('nothing'), []);
  });
});

describe('the native menu refresh', () => {
  test('a burst of document changes seen by the frame pass sends one refresh, 400 ms after the last', () => {
    const clock = fakeTimeouts();
    try {
      let refreshes = 0;
      const app = Object.create(AppController.prototype);
      app.refreshNativeMenuBar = () => refreshes++;
      const doc = { stateChanged: false };
      for (let i = 0; i < 10; i++) {
        doc.stateChanged = true;
        app.noteDocumentStateChange(doc);
        assert.equal(doc.stateChanged, false);
        // Frames without a change schedule nothing more.
        app.noteDocumentStateChange(doc);
        app.noteDocumentStateChange(null);
        clock.tick(100);
      }
      assert.equal(refreshes, 0);
      clock.tick(NATIVE_MENU_REFRESH_DEBOUNCE_MS - 101);
      assert.equal(refreshes, 0);
      clock.tick(1);
      assert.equal(refreshes, 1);
      clock.tick(2000);
      assert.equal(refreshes, 1);
    } finally {
      clock.restore();
    }
  });
});

describe('the guard on document changes', () => {
  test('while a modal dialog or a change is under way, document actions are refused with a notice; the dialog\'s own pass', () => {
    const toasts = [];
    setToastPresenter((message) => toasts.push(message));
    try {
      const routed = [];
      const dialog = { parent: null };
      const inDialog = { parent: { parent: dialog } };
      const history = { changing: false };
      const app = Object.create(AppController.prototype);
      Object.assign(app, {
        documents: [{ history }],
        activeDocumentIndex: 0,
        dialogHost: { open: null, activeDialog: () => app.dialogHost.open },
        toolRegistry: new Map([['tool', { handleInput: (evt) => routed.push(evt.data.n) }]]),
      });
      const cases = [
        // [open dialog, change under way, the event's origin, routed]
        [null, false, null, true],
        [dialog, false, null, false],
        [dialog, false, app, false],
        [dialog, false, inDialog, true],
        [dialog, true, inDialog, true],
        [null, true, null, false],
      ];
      cases.forEach(([open, changing, origin, passes], n) => {
        toasts.length = 0;
        app.dialogHost.open = open;
        history.changing = changing;
        const evt = new AppEvent(EventType.documentAction, true);
        Object.assign(evt, { routingChannel: 'tool', data: { n }, target: origin });
        app.routeDocumentAction(evt);
        assert.equal(routed.includes(n), passes, `case ${n}`);
        assert.deepEqual(toasts, passes ? [] : [Locale.get('dialogs.finishCurrentAction')], `case ${n}`);
      });
    } finally {
      setToastPresenter(null);
    }
  });
});

describe('id tables', () => {
  test('PopupTypes values equal their names, and every preset kind has its metadata', () => {
    const kinds = Object.entries(PopupTypes).filter(([k]) => k !== 'presetResources');
    assert.deepEqual(kinds.filter(([k, v]) => k !== v), []);
    assert.deepEqual(Object.keys(PopupTypes.presetResources), [
      'BRUSHES', 'GRADIENTS', 'CONTOURS', 'STYLES', 'PATTERNS', 'SHAPES', 'SWATCHES', 'ACTIONS', 'TOOL_PRESETS', 'COLOR_PROFILES',
    ]);
    assert.deepEqual(Object.values(PopupTypes.presetResources).map((r) => r.extension), ['abr', 'grd', 'shc', 'asl', 'pat', 'csh', 'aco', 'atn', 'tpl', 'icc']);
  });

  test('the six themes in menu order', () => {
    assert.deepEqual(ThemeConfig.themes.map((t) => t.name), ['Midnight', 'Anthracite', 'Slate', 'Pearl', 'Aubergine', 'Ocean']);
  });

  test('an icon id cannot leave the icon folder or the attribute', () => {
    const html = iconImgHtml('../x" onerror="alert(1)', 16, 'a"b');
    assert.ok(!html.includes('onerror="'), html);
    assert.ok(!html.includes('..'), html);
    assert.match(iconImgHtml('tools/zoom', 20), /src="assets\/icons\/tools\/zoom\.svg" width="20" height="20"/);
  });
});

describe('the controller menu hooks', () => {
  function fakeController() {
    const app = Object.create(AppController.prototype);
    const doc = { name: 'doc' };
    Object.assign(app, {
      appData: { theme: 2 },
      documents: [doc],
      activeDocumentIndex: 0,
      rightSidebar: { getRows: () => ['row a', 'row b'] },
      menuBar: { menuDropdowns: ['built'], setMenuContext(...a) { this.context = a; } },
      documentView: { refreshed: 0, refreshRecent() { this.refreshed++; }, setHomeVisible() {} },
    });
    return { app, doc };
  }

  function fakeMenus(refresh = async () => {}) {
    const menus = {
      MenuBar: { data: [] },
      refreshes: [],
      createMenuBarData: (getRows) => [{ name: 'built from', rows: getRows() }],
      refreshNativeMenuFromMenuBarData(options) {
        menus.refreshes.push({ data: options.getMenuData(), doc: options.getCurrentDoc(), appData: options.getAppData() });
        return refresh();
      },
    };
    return menus;
  }

  test('without the menu modules the hooks have nothing to do', async () => {
    provideService('menus', null);
    const { app } = fakeController();
    app.rebuildMenuBarData();
    await app.refreshNativeMenuBar();
    assert.deepEqual(app.menuBar.menuDropdowns, ['built']);
  });

  test('a recent-file change rebuilds the tree from the sidebar rows, drops built dropdowns and refreshes', async () => {
    const menus = fakeMenus();
    provideService('menus', menus);
    try {
      const { app, doc } = fakeController();
      app.refreshRecentFilesUi();
      await new Promise((r) => setImmediate(r));
      assert.deepEqual(menus.MenuBar.data, [{ name: 'built from', rows: ['row a', 'row b'] }]);
      assert.deepEqual(app.menuBar.menuDropdowns, []);
      assert.equal(app.documentView.refreshed, 1);
      assert.equal(menus.refreshes.length, 1);
      assert.equal(menus.refreshes[0].doc, doc);
      assert.equal(menus.refreshes[0].appData, app.appData);
      app.selectDocument(5);
      assert.deepEqual(app.menuBar.context, [null, app.appData], 'a tab index past the end selects no document');
    } finally {
      provideService('menus', null);
    }
  });

  test('a failed refresh is logged and settles', async () => {
    provideService('menus', fakeMenus(() => Promise.reject('struct NativeMenuItemSpec')));
    const logged = [];
    const error = console.error;
    console.error = (...a) => logged.push(a);
    try {
      const { app } = fakeController();
      await app.refreshNativeMenuBar();
    } finally {
      console.error = error;
      provideService('menus', null);
    }
    assert.deepEqual(logged, [['quillavent: native menu refresh failed', 'struct NativeMenuItemSpec']]);
  });
});

describe('notices of the view ticks and the translation link', () => {
  let toasts;
  let app;
  const warn = console.warn;
  before(async () => {
    await import('../../src/ui/shell/shell-commands.js');
    Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } }, 'en');
  });
  beforeEach(() => {
    toasts = [];
    setToastPresenter((message) => toasts.push(message));
    console.warn = () => {};
    app = { appData: createAppData(), saveViewSettings() {}, layout() {}, updateAllPanels() {} };
  });
  afterEach(() => {
    setToastPresenter(null);
    console.warn = warn;
  });
  const run = (data, commandLabel) => uiCommandHandlers.get(UiCommand.openResourcePresetPopup)(app, { data, commandLabel });

  test('a tick turned on says that nothing draws it yet, by its row; turned off it says nothing', () => {
    const cases = [
      [{ popupType: PopupTypes.TOGGLE_RULERS }, 'Rulers', () => app.appData.rulers],
      [{ popupType: PopupTypes.TOGGLE_EXTRAS }, 'Extras', () => app.appData.extras],
      [{ popupType: PopupTypes.NEW_DOCUMENT, showToggleIndex: 0 }, 'Guides', () => app.appData.showToggles[0]],
    ];
    for (const [data, label, flag] of cases) {
      const before = flag();
      toasts.length = 0;
      run(data, label);
      assert.equal(flag(), !before, label);
      assert.deepEqual(toasts, before ? [] : [`${label} is ticked, but nothing in this editor uses it yet.`], label);
      run(data, label);
      assert.equal(flag(), before, label);
    }
    // Without a row to name (a script flipping it), nothing is said.
    toasts.length = 0;
    if (app.appData.rulers) run({ popupType: PopupTypes.TOGGLE_RULERS });
    run({ popupType: PopupTypes.TOGGLE_RULERS });
    assert.equal(app.appData.rulers, true);
    assert.deepEqual(toasts, []);
  });

  test('Create translation says so when no web browser opens the page', async () => {
    const link = 'https://example.org/translate';
    await uiCommandHandlers.get(UiCommand.openTranslateLink)(app, { data: { link } });
    assert.deepEqual(toasts, [`Could not open ${link}: no web browser answered.`]);
  });
});
