// The workspace chrome in the real window: toasts, dialogs, themes, the right
// sidebar, floating overlays, the menu widget and the command palette.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';
import { decodePng } from './lib/png.mjs';

let editor;
before(async () => {
  editor = await Editor.start();
  await editor.waitForInterface();
});
after(() => editor?.stop());

// Every test starts with no popup, dialog or toast open.
beforeEach(async () => {
  await editor.exec(`
    quillavent.overlayManager.removeAllPopups();
    for (const d of [...quillavent.dialogHost.openDialogs]) d.close();
    document.querySelectorAll('.qv-toast').forEach((t) => t.remove());`);
});

const texts = (selector) => editor.exec(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent)`);
const painted = () => editor.call('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');

describe('toasts', () => {
  test('a toast appears at the bottom and leaves after its time', async () => {
    await editor.call(`const { showToast } = await import('/core/toast.js'); showToast('Saved the file', 400);`);
    assert.deepEqual(await texts('.qv-toast'), ['Saved the file']);
    const place = await editor.exec(`const r = document.querySelector('.qv-toast').getBoundingClientRect();
      return { gap: innerHeight - r.bottom, centre: Math.round(r.left + r.width / 2 - innerWidth / 2) };`);
    assert.ok(place.gap > 0 && place.gap < 80, JSON.stringify(place));
    assert.ok(Math.abs(place.centre) <= 1, JSON.stringify(place));
    await waitFor(async () => (await texts('.qv-toast')).length === 0, { what: 'the toast to leave', timeout: 5000 });
  });

  test('alert shows a toast rather than a message box', async () => {
    await editor.exec(`alert('Not enough RAM!')`);
    assert.deepEqual(await texts('.qv-toast'), ['Not enough RAM!']);
  });
});

describe('the dialog host', () => {
  before(async () => {
    await editor.call(`
      const { BaseDialog } = await import('/ui/dialogs/base-dialog.js');
      const { registerCoreDialog } = await import('/ui/dialogs/core-dialog-catalog.js');
      class TestDialog extends BaseDialog {
        constructor(route, active) {
          super('Test ' + route, route);
          this.active = active;
          this.oks = 0;
          this.opened = 0;
          this.body.textContent = 'Body of ' + route;
        }
        isActive() { return this.active; }
        open() { this.opened++; }
        onOK() { this.oks++; }
        getPreferredContentSize(w, h) { return { width: Math.min(420, w), height: Math.min(160, h) }; }
      }
      registerCoreDialog('test-a', () => new TestDialog('test-a', true));
      registerCoreDialog('test-b', () => new TestDialog('test-b', true));
      registerCoreDialog('test-free', () => new TestDialog('test-free', false));`);
  });
  const open = (route) => editor.exec(`quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: '${route}' })`);
  const shown = () => editor.exec(`return [...document.querySelectorAll('.qv-dialog')].map((d) => d.dataset.route)`);

  test('opens a dialog by route, centred, with its title, body and size', async () => {
    await open('test-a');
    assert.deepEqual(await shown(), ['test-a']);
    const d = await editor.exec(`const el = document.querySelector('.qv-dialog[data-route="test-a"]');
      const r = el.getBoundingClientRect();
      const body = el.querySelector('.qv-dialog-body').getBoundingClientRect();
      return { title: el.querySelector('.qv-dialog-title').textContent, text: el.querySelector('.qv-dialog-body').textContent,
               width: body.width, height: body.height,
               dx: Math.round(r.left + r.width / 2 - innerWidth / 2), dy: Math.round(r.top + r.height / 2 - innerHeight / 2),
               opened: quillavent.dialogs.get('test-a').opened };`);
    assert.deepEqual(d, { title: 'Test test-a', text: 'Body of test-a', width: 420, height: 160, dx: d.dx, dy: d.dy, opened: 1 });
    assert.ok(Math.abs(d.dx) <= 1 && Math.abs(d.dy) <= 1, JSON.stringify(d));
  });

  test('refuses a second active dialog with a toast, and closes with its close control', async () => {
    await open('test-a');
    await open('test-b');
    assert.deepEqual(await shown(), ['test-a']);
    assert.deepEqual(await texts('.qv-toast'), ['Finish the current action first']);
    await open('test-free');
    assert.deepEqual(await shown(), ['test-a', 'test-free'], 'a dialog that is not active may open beside it');
    await editor.click('.qv-dialog[data-route="test-a"] .qv-dialog-close');
    assert.deepEqual(await shown(), ['test-free']);
    await open('test-b');
    assert.deepEqual(await shown(), ['test-free', 'test-b']);
  });

  test('Enter runs the top dialog\u2019s OK and Escape closes it', async () => {
    await open('test-a');
    await editor.click('.qv-dialog[data-route="test-a"] .qv-dialog-body');
    await editor.keys('\uE007');
    assert.equal(await editor.exec(`return quillavent.dialogs.get('test-a').oks`), 1);
    await editor.keys('\uE00C');
    assert.deepEqual(await shown(), []);
  });

  test('moves by its title bar and resizes by its grip, never below the smallest size', async () => {
    await editor.exec(`quillavent.dialogs.get('test-free').enableUserResize(300, 120)`);
    await open('test-free');
    const rect = (sel) => editor.exec(`const r = document.querySelector('.qv-dialog[data-route="test-free"] ${sel}').getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) };`);
    const drag = async (sel, dx, dy) => {
      const el = await editor.find(`.qv-dialog[data-route="test-free"] ${sel}`);
      await editor.driver.request('POST', `${editor.session}/actions`, { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: el, x: 0, y: 0 }, { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', duration: 50, origin: 'pointer', x: dx, y: dy }, { type: 'pointerUp', button: 0 }] }] });
    };
    const before = await rect('.qv-dialog-title');
    await drag('.qv-dialog-title', -60, 40);
    const moved = await rect('.qv-dialog-title');
    assert.deepEqual([moved.x - before.x, moved.y - before.y], [-60, 40]);
    await drag('.qv-dialog-grip', 50, 30);
    const grown = await rect('.qv-dialog-body');
    assert.deepEqual([grown.w, grown.h], [470, 190]);
    await drag('.qv-dialog-grip', -400, -400);
    const small = await rect('.qv-dialog-body');
    assert.deepEqual([small.w, small.h], [300, 120]);
  });

  test('a route nobody registered is logged once and opens nothing', async () => {
    const warnings = await editor.exec(`
      const seen = []; const warn = console.warn; console.warn = (...a) => seen.push(a.join(' '));
      try {
        quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: 'addguides' });
        quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: 'addguides' });
      } finally { console.warn = warn; }
      return seen;`);
    assert.deepEqual(warnings, ['Quillavent: nothing handles dialog addguides']);
    assert.deepEqual(await shown(), []);
  });
});

describe('themes', () => {
  after(() => editor.exec(`quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'CHANGE_THEME', theme: 0 })`));

  test('each of the six themes applies to the window', async () => {
    const seen = [];
    for (let i = 0; i < 6; i++) {
      await editor.exec(`quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'CHANGE_THEME', theme: ${i} })`);
      await painted();
      const state = await editor.exec(`return { id: document.body.dataset.theme, bg: getComputedStyle(document.body).backgroundColor,
        panel: getComputedStyle(document.querySelector('.qv-right-sidebar')).backgroundColor, theme: quillavent.appData.theme }`);
      const px = decodePng(await editor.screenshotPng()).pixel(60, 300);
      assert.equal(`rgb(${px.join(', ')})`, state.bg, `theme ${i} on screen`);
      seen.push(state);
    }
    assert.deepEqual(seen.map((s) => s.id), ['midnight', 'anthracite', 'slate', 'pearl', 'aubergine', 'ocean']);
    assert.deepEqual(seen.map((s) => s.theme), [0, 1, 2, 3, 4, 5]);
    assert.equal(new Set(seen.map((s) => s.bg)).size, 6, 'six different backgrounds');
    assert.equal(new Set(seen.map((s) => s.panel)).size, 6, 'six different panel colours');
  });

  test('an index out of range falls back to the first theme', async () => {
    await editor.exec(`quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'CHANGE_THEME', theme: 17 })`);
    assert.equal(await editor.exec('return document.body.dataset.theme'), 'midnight');
  });
});

describe('the right sidebar', () => {
  test('lists every panel in Window-menu order, the last three under More', async () => {
    const rows = await editor.exec(`return quillavent.rightSidebar.panelRegistry.map((r) =>
      [r.panel.title, r.panel.panelId, !!r.windowMoreMenuOnly])`);
    assert.deepEqual(rows.map((r) => r[0]), [
      'Actions', 'Brush', 'Channels', 'Character', 'Colour', 'Glyphs', 'Histogram', 'History', 'Info', 'Layers',
      'Layer Comps', 'Navigator', 'Paragraph', 'Paths', 'Tool Presets', 'Properties', 'Swatches', 'CSS', 'Guides', 'Web Images',
    ]);
    assert.deepEqual(rows.filter((r) => r[2]).map((r) => r[1]), ['6', '15', '101']);
  });

  test('shows the open panels as tabs with their titles', async () => {
    assert.deepEqual(await texts('.qv-panel-tab-title'), ['Colour', 'Swatches', 'Properties', 'Layers', 'Channels', 'Paths', 'History']);
    assert.deepEqual(await texts('.qv-panel-tab.qv-active .qv-panel-tab-title'), ['Colour', 'Properties', 'Layers', 'History']);
    assert.equal((await texts('.qv-strip-button')).length, 7);
  });

  test('no panel is blank: each, brought forward, draws its content or a line saying what it would hold', async () => {
    const rows = await editor.exec('return quillavent.rightSidebar.panelRegistry.map((r) => [r.panel.panelId, r.panel.title])');
    const openAtStart = await editor.exec('return quillavent.appData.effectRows.map(String)');
    const blank = [];
    const notes = {};
    for (const [id, title] of rows) {
      // As the panel's Window row does; then a click on its tab brings it forward.
      await editor.exec(`quillavent.dispatchUiCommand('registerFontFaceFromUrlParam', { dialogRouteId: arguments[0] })`, id);
      await editor.click(`.qv-panel-tab[data-panel-id="${id}"]`);
      await painted();
      const panel = await editor.exec(`const p = document.querySelector('.qv-panel-group .qv-panel[data-panel-id="' + arguments[0] + '"]');
        const r = p.getBoundingClientRect(); const note = p.querySelector('.qv-panel-absent');
        const n = note?.getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height, note: note?.textContent ?? null,
          noteInside: !n || (n.left >= r.left && n.right <= r.right && n.top >= r.top && n.bottom <= r.bottom) };`, id);
      // Ink: pixels of the panel that differ from its most common colour.
      const shot = decodePng(await editor.screenshotPng());
      const counts = new Map();
      const pixels = [];
      for (let y = Math.ceil(panel.y); y < panel.y + panel.height; y++) {
        for (let x = Math.ceil(panel.x); x < panel.x + panel.width; x++) {
          const px = shot.pixel(x, y);
          pixels.push(px);
          counts.set(px.join(), (counts.get(px.join()) ?? 0) + 1);
        }
      }
      const background = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
      const ink = pixels.filter((px) => px.reduce((sum, v, i) => sum + Math.abs(v - background[i]), 0) > 96).length;
      if (ink < 100 || !panel.noteInside) blank.push(`${title}: ${ink} pixels of ink${panel.noteInside ? '' : ', its line cut'}`);
      notes[title] = panel.note;
      if (!openAtStart.includes(String(id))) await editor.click(`.qv-panel-tab[data-panel-id="${id}"] .qv-panel-tab-close`);
    }
    assert.deepEqual(blank, []);
    assert.equal(notes.Layers, 'This panel would list the picture’s layers, with their order, visibility and blending. This editor does not have it.');
    assert.deepEqual(Object.entries(notes).filter(([, note]) => note === null).map(([t]) => t), ['Actions', 'Brush', 'Swatches'],
      'the panels with content of their own');
    assert.deepEqual(await editor.exec('return quillavent.appData.effectRows.map(String)'), openAtStart);
    for (const id of ['13', '5', '2', '0']) await editor.click(`.qv-panel-tab[data-panel-id="${id}"]`);
  });

  test('a tab click brings its panel forward; the Window rows open a panel once; the cross closes it', async () => {
    await editor.click('.qv-panel-tab[data-panel-id="1"]');
    assert.deepEqual(await texts('.qv-panel-group[data-column="0"] .qv-active .qv-panel-tab-title'), ['Swatches']);
    const show = () => editor.exec(`quillavent.dispatchUiCommand('registerFontFaceFromUrlParam', { dialogRouteId: '12' })`);
    await show();
    await show();
    const rows = await editor.exec('return quillavent.appData.effectRows');
    assert.equal(rows.filter((id) => id === 12).length, 1);
    assert.deepEqual(await texts('.qv-panel-group[data-column="4"] .qv-panel-tab-title'), ['Navigator']);
    await editor.click('.qv-panel-tab[data-panel-id="12"] .qv-panel-tab-close');
    assert.deepEqual(await texts('.qv-panel-group[data-column="4"] .qv-panel-tab-title'), []);
    assert.equal(await editor.exec('return quillavent.appData.effectRows.includes(12)'), false);
  });

  test('collapses to its icon strip and comes back from an icon', async () => {
    const groupsShown = () => editor.exec(`return getComputedStyle(document.querySelector('.qv-sidebar-groups')).display !== 'none'`);
    await editor.click('.qv-sidebar-toggle');
    assert.equal(await groupsShown(), false);
    await editor.click('.qv-strip-button[data-panel-id="2"]');
    assert.equal(await groupsShown(), true);
    assert.deepEqual(await texts('.qv-panel-group[data-column="2"] .qv-active .qv-panel-tab-title'), ['Layers']);
  });

  test('a panel module replaces the titled empty panel of its row', async () => {
    const { value } = await editor.call(`
      const { RightSidebar } = await import('/ui/layout/right-sidebar.js');
      const { BaseTool } = await import('/ui/widgets/base-tool.js');
      const layers = new BaseTool('panels.layers', true, null, '2');
      layers.panelBody.textContent = 'Background';
      const bar = new RightSidebar({ appData: { effectRows: [2, 16] }, panelFor: (id) => (id === '2' ? layers : null) });
      bar.render();
      return { same: bar.findEntryByPanelId(2).panel === layers, index: bar.panelRegistry.findIndex((r) => r.panel === layers),
               shown: bar.el.querySelector('.qv-panel-group .qv-panel-body').textContent };`);
    assert.deepEqual(value, { same: true, index: 9, shown: 'Background' });
  });

  test('broadcasts a message to every panel and finds entries by panel id', async () => {
    const { value } = await editor.call(`
      const bar = quillavent.rightSidebar;
      const heard = [];
      for (const row of bar.panelRegistry) row.panel.broadcastMessage = (m) => heard.push([row.panel.panelId, m]);
      try { bar.broadcastMessage('done'); } finally { for (const row of bar.panelRegistry) delete row.panel.broadcastMessage; }
      return { heard: heard.length, all: heard.every((h) => h[1] === 'done'), byId: bar.findEntryByPanelId(16)?.panel.title,
               missing: bar.findEntryByPanelId('plg_nothing') };`);
    assert.deepEqual(value, { heard: 20, all: true, byId: 'Channels', missing: null });
  });
});

describe('sidebar plugin panels', () => {
  test('runtime plugins join in their own column after the built-in panels, each panel id once', async () => {
    const { value } = await editor.call(`
      const { BaseTool } = await import('/ui/widgets/base-tool.js');
      const { setPluginPanelSupport } = await import('/ui/layout/right-sidebar.js');
      setPluginPanelSupport({
        resolvePanelId: (spec) => 'plg_' + (spec.id || spec.name),
        createPanel: (spec, id) => new BaseTool(spec.name, false, spec.icon ?? null, id, spec.themed === true),
      });
      const bar = quillavent.rightSidebar;
      const before = bar.panelRegistry.length;
      quillavent.applyEnvironmentConfig({ plugins: [{ id: 'ocr', name: 'Text Finder', icon: 'assets/icons/tools/zoom.svg' }, { name: 'Tiny Notes' }] });
      bar.registerRuntimePlugins([{ id: 'ocr', name: 'Again' }]);
      const added = bar.panelRegistry.slice(before).map((r) => [r.panel.panelId, r.panel.title, r.columnIndex]);
      const heard = [];
      bar.findEntryByPanelId('plg_ocr').panel.broadcastMessage = (m) => heard.push(m);
      quillavent.onComplete({ result: 1 });
      const strip = [...document.querySelectorAll('.qv-strip-button')].slice(-2).map((b) => [b.dataset.panelId, b.textContent, b.querySelector('img')?.className ?? null]);
      const tabs = [...document.querySelectorAll('.qv-panel-group[data-column="5"] .qv-panel-tab')].map((t) => [t.textContent, !!t.querySelector('.qv-panel-tab-close')]);
      return { added, heard, strip, tabs, open: quillavent.appData.effectRows.filter((id) => typeof id === 'string') };`);
    assert.deepEqual(value.added, [['plg_ocr', 'Text Finder', 5], ['plg_Tiny Notes', 'Tiny Notes', 5]]);
    assert.deepEqual(value.heard, [{ result: 1 }]);
    assert.deepEqual(value.strip, [['plg_ocr', '', 'qv-icon'], ['plg_Tiny Notes', 'TN', null]]);
    assert.deepEqual(value.tabs, [['Text Finder', false], ['Tiny Notes', false]]);
    assert.deepEqual(value.open, [], 'plugin panels are laid out without joining the saved open panels');
  });
});

describe('floating overlays and the menu widget', () => {
  before(async () => {
    await editor.call(`
      const { InputHandler } = await import('/ui/tool-options/input-handler.js');
      const { KeyboardHandler: K } = await import('/core/keyboard-handler.js');
      const payload = { dispatchKind: 'openTranslateLink', link: 'nothing' };
      const items = [
        { name: 'file.open', shortcut: [K.Ctrl, K.KeyO], opensDialog: true },
        { name: 'file.openRecent', separatorAfter: true, sub: [{ name: 'a.png' }, { name: 'b.png', sub: [{ name: 'deep' }] }] },
        { name: 'Extras', shortcut: [K.Ctrl, K.KeyH], resolveRowState: (doc, appData, i) => ({ checked: appData.extras, labelOverride: appData.extras ? null : 'Extras off' }) },
        { name: 'file.save', resolveRowState: (doc) => ({ enabled: !!doc }) },
        { name: 'Delete', shortcut: 'Delete' },
      ];
      const actions = [
        { appEventType: 'uiDispatch', payload },
        { sub: [{ appEventType: 'documentAction', documentModelType: 'TOOL_ZOOM', payload: { actionKind: 'zoom' } }, { sub: [{ appEventType: 'uiDispatch', payload: { dispatchKind: 'x' } }] }] },
        { appEventType: 'uiDispatch', payload: { dispatchKind: 'openResourcePresetPopup', popupType: 'TOGGLE_EXTRAS' } },
        { appEventType: 'uiDispatch', payload: { dispatchKind: 'saveOrCommitDocument' } },
        { appEventType: 'historyGrouped' },
      ];
      const menu = new InputHandler(items, actions);
      menu.parent = quillavent;
      const other = new InputHandler([{ name: 'Other' }], [{ appEventType: 'uiDispatch', payload: { dispatchKind: 'y' } }]);
      other.parent = quillavent;
      window.__t = { menu, other, payload, heard: [] };
      for (const type of ['uiDispatch', 'documentAction', 'historyGrouped']) quillavent.on(type, (e) => __t.heard.push(e));
      menu.on('select', (e) => __t.heard.push(e));`);
  });
  beforeEach(() => editor.exec('__t.heard.length = 0; __t.menu.el.querySelectorAll("[data-t]").forEach((e) => e.removeAttribute("data-t"))'));

  // Shows the menu and forgets the event that showed it.
  const show = (name, x = 100, y = 80) =>
    editor.exec(`quillavent.dispatchUiCommand('showFloatingOverlay', { overlayWidget: __t.${name}, x: ${x}, y: ${y} });
      __t.heard.length = 0;`);
  const openMenus = () => editor.exec(`return quillavent.overlayManager.popups.map((p) => p.widget === __t.menu ? 'menu'
    : p.widget === __t.other ? 'other' : p.widget === __t.menu.rows[1].sub ? 'recent' : p.widget === __t.menu.rows[1].sub.rows[1].sub ? 'deep' : '?')`);
  const mark = (expr) => editor.exec(`${expr}.setAttribute('data-t', '1')`);

  test('draws rows with ticks, "..." for dialog rows, shortcuts, submenu arrows and rules', async () => {
    await editor.exec(`__t.menu.update(null, { extras: true }); __t.menu.buildUI();`);
    await show('menu');
    const rows = await editor.exec(`return [...__t.menu.el.children].map((el) => el.classList.contains('qv-menu-separator') ? '---'
      : [...el.children].map((c) => c.textContent).join('|') + (el.classList.contains('qv-disabled') ? ' (disabled)' : ''))`);
    assert.deepEqual(rows, ['|Open...|Ctrl + O', '|Open Recent|\u25b8', '---', '\u2713|Extras|Ctrl + H', '|Save| (disabled)', '|Delete|Delete']);
    await editor.exec(`__t.menu.update({ name: 'doc' }, { extras: false })`);
    const after = await editor.exec(`return __t.menu.rows.map((r) => [r.checkEl.textContent, r.labelEl.textContent, r.enabled])`);
    assert.deepEqual(after.slice(2, 4), [['', 'Extras off', true], ['', 'Save', true]]);
  });

  test('a leaf click dispatches its action with the stored payload itself, then select, then closes every popup', async () => {
    await show('menu');
    await mark('__t.menu.rows[0].el');
    await editor.click('[data-t]');
    const heard = await editor.exec(`return __t.heard.map((e) => [e.type, e.data === __t.payload, e.data?.dispatchKind ?? null, e.bubbles])`);
    assert.deepEqual(heard, [['uiDispatch', true, 'openTranslateLink', true], ['select', false, null, false], ['uiDispatch', false, 'removeScrollableOverlayPopups', true]]);
    assert.deepEqual(await openMenus(), []);
  });

  test('a disabled row ignores the pointer', async () => {
    await editor.exec(`__t.menu.update(null, { extras: true })`);
    await show('menu');
    await editor.exec(`__t.menu.rows[3].el.click()`);
    assert.deepEqual(await editor.exec('return __t.heard.length'), 0);
    assert.equal(await editor.exec(`return getComputedStyle(__t.menu.rows[3].el).pointerEvents`), 'none');
  });

  test('a submenu opens on click at once, beside its row', async () => {
    await show('menu');
    await mark('__t.menu.rows[1].el');
    await editor.click('[data-t]');
    assert.deepEqual(await openMenus(), ['menu', 'recent']);
    const place = await editor.exec(`const row = __t.menu.rows[1].el.getBoundingClientRect(); const sub = __t.menu.rows[1].sub.el.getBoundingClientRect();
      return [Math.round(sub.left - row.right), Math.round(sub.top - row.top)]`);
    assert.deepEqual(place, [2, 0]);
  });

  test('a submenu opens 300 ms after the pointer enters its row, and not before', async () => {
    // The last test left the pointer where this row appears; start it well away.
    await editor.moveTo(1200, 700);
    await show('menu');
    await mark('__t.menu.rows[1].el');
    // Both moments are taken in the page, so the driver's own delays (a loaded
    // machine can take longer than 300 ms per command) do not count.
    await editor.exec(`window.__enteredAt = null; window.__openedAt = null;
      __t.menu.rows[1].el.addEventListener('pointerenter', () => { window.__enteredAt ??= performance.now(); });
      // A timer, not animation frames: WebKit may stop giving frames to a page that is not repainting.
      const watch = setInterval(() => {
        if (!quillavent.overlayManager.popups.some((p) => p.widget === __t.menu.rows[1].sub)) return;
        window.__openedAt = performance.now();
        clearInterval(watch);
      }, 5);`);
    await editor.hover('[data-t]');
    await waitFor(async () => (await openMenus()).includes('recent'), { what: 'the submenu', timeout: 3000, interval: 20 });
    const { entered, opened } = await editor.exec('return { entered: window.__enteredAt, opened: window.__openedAt }');
    assert.ok(entered !== null && opened !== null, JSON.stringify({ entered, opened }));
    assert.ok(opened - entered >= 290, `opened ${Math.round(opened - entered)} ms after the pointer entered`);
    await mark('__t.menu.rows[0].el');
    await editor.hover('.qv-menu-row[data-t]:not(.qv-menu-row-branch)');
    await waitFor(async () => !(await openMenus()).includes('recent'), { what: 'the submenu to close on a leaf', timeout: 3000 });
  });

  test('showing an overlay closes the popups that are not its ancestors', async () => {
    await show('menu');
    await editor.exec(`__t.menu.openRowSubmenu(__t.menu.rows[1]); __t.menu.rows[1].sub.openRowSubmenu(__t.menu.rows[1].sub.rows[1]);`);
    assert.deepEqual(await openMenus(), ['menu', 'recent', 'deep']);
    await editor.exec(`__t.menu.openRowSubmenu(__t.menu.rows[1])`);
    assert.deepEqual(await openMenus(), ['menu', 'recent'], 'reshowing a popup closes what it had open');
    await show('other', 400, 90);
    assert.deepEqual(await openMenus(), ['other']);
    assert.equal(await editor.exec('return __t.menu.el.isConnected || __t.menu.rows[1].sub.el.isConnected'), false);
  });

  test('a click outside the popups closes them; Escape closes the top one', async () => {
    await show('menu');
    await editor.exec(`__t.menu.openRowSubmenu(__t.menu.rows[1])`);
    await editor.keys('\uE00C');
    assert.deepEqual(await openMenus(), ['menu']);
    await editor.click('.qv-home-title');
    assert.deepEqual(await openMenus(), []);
  });

  test('is kept inside the window', async () => {
    await show('menu', 5000, 5000);
    const r = await editor.exec(`const r = __t.menu.el.getBoundingClientRect(); return [r.right <= innerWidth, r.bottom <= innerHeight, r.left >= 0, r.top >= 0]`);
    assert.deepEqual(r, [true, true, true, true]);
  });

  test('row visibility keeps only the rows it names, down into submenus', async () => {
    await editor.exec(`__t.menu.applyRowVisibility([1, [0, [1]], 0, null])`);
    await show('menu');
    assert.deepEqual(await texts('.qv-menu.qv-floating > .qv-menu-row .qv-menu-label'), ['Open...', 'Open Recent']);
    assert.equal(await editor.exec('return __t.menu.el.querySelectorAll(".qv-menu-separator").length'), 1);
    assert.deepEqual(await editor.exec(`return [...__t.menu.rows[1].sub.el.children].map((e) => e.textContent)`), ['b.png\u25b8']);
    await editor.exec(`__t.menu.applyRowVisibility([1, [1, 1], 1, 1, 1])`);
  });
});

describe('routing and the command palette', () => {
  test('a command, an action its channel declines or a grouped action nobody handles is logged once with its kind', async () => {
    const { value } = await editor.call(`
      const { AppEvent } = await import('/core/events.js');
      const seen = [];
      const warn = console.warn;
      console.warn = (...a) => seen.push(a.join(' '));
      try {
        for (let i = 0; i < 2; i++) {
          quillavent.dispatchUiCommand('extractDocSelectionAsPreset', { selectionExportKind: 0 });
          const d = new AppEvent('documentAction', true);
          d.routingChannel = 'EVENT_HISTORY';
          d.data = { actionKind: 'h_purge' };
          quillavent.dispatch(d);
          const h = new AppEvent('historyGrouped', true);
          h.data = { uf: 'delete' };
          quillavent.dispatch(h);
        }
      } finally {
        console.warn = warn;
      }
      return seen;`);
    assert.deepEqual(value, [
      'Quillavent: nothing handles uiDispatch extractDocSelectionAsPreset',
      'Quillavent: nothing handles documentAction EVENT_HISTORY h_purge',
      'Quillavent: nothing handles historyGrouped delete',
    ]);
  });

  test('the palette finds a menu command by typing and runs it with its stored payload', async () => {
    await editor.call(`
      const { CommandPalette } = await import('/ui/shell/command-palette.js');
      const payload = { actionKind: 'zoom', zoomInOnGesture: true };
      const tree = [{ name: 'topMenu.view', items: [{ name: 'View In' }, { name: 'Zoom Out' }, { name: 'Hidden', resolveRowState: () => ({ enabled: false }) }],
        menuActions: [{ appEventType: 'documentAction', documentModelType: 'TOOL_ZOOM', payload }, { appEventType: 'uiDispatch' }, { appEventType: 'uiDispatch' }] }];
      const palette = new CommandPalette({ getMenuData: () => tree, getDoc: () => null, getAppData: () => quillavent.appData, dispatchTarget: quillavent, overlays: quillavent.overlayManager });
      palette.parent = quillavent;
      window.__p = { palette, payload, heard: [] };
      quillavent.on('documentAction', (e) => __p.heard.push(e));
      palette.open();`);
    assert.deepEqual(await texts('.qv-palette-label'), ['View \u203a View In', 'View \u203a Zoom Out']);
    await editor.keys('in');
    assert.deepEqual(await texts('.qv-palette-label'), ['View \u203a View In']);
    await editor.keys('\uE007');
    const heard = await editor.exec(`return __p.heard.map((e) => [e.routingChannel, e.data === __p.payload])`);
    assert.deepEqual(heard, [['TOOL_ZOOM', true]]);
    assert.equal(await editor.exec('return __p.palette.isOpen'), false);
  });
});

describe('form controls', () => {
  before(async () => {
    await editor.call(`
      const { Button } = await import('/ui/widgets/button.js');
      const { Dropdown } = await import('/ui/widgets/controls/dropdown.js');
      const { TextInput } = await import('/ui/widgets/controls/text-input.js');
      const { Checkbox } = await import('/ui/widgets/controls/checkbox.js');
      const { Label } = await import('/ui/widgets/controls/label.js');
      const host = document.createElement('div');
      host.className = 'qv-test-controls';
      host.style.cssText = 'position:fixed;left:40px;top:60px;z-index:5000;display:flex;flex-direction:column;gap:8px;padding:8px;background:#000';
      document.body.append(host);
      const parent = { heard: [], dispatch(e) { this.heard.push(e.type); } };
      const heard = [];
      const w = {
        button: new Button('file.open', false, 'dialogs.newProject', true),
        dropdown: new Dropdown('file.export', ['file.exportAs', 'Literal row', 'file.exportLayers']),
        text: new TextInput('file.print', 'mm', 4),
        check: new Checkbox('view.rulers'),
        label: new Label('plain <b>text</b>'),
      };
      for (const [name, widget] of Object.entries(w)) {
        widget.parent = parent;
        widget.on('widgetSelect', () => heard.push(name + ':' + (name === 'button' ? '' : widget.getValue())));
        widget.on('click', () => heard.push(name + ':click'));
        host.append(widget.el);
        widget.el.dataset.t = name;
      }
      window.__c = { w, heard, parent };`);
  });
  after(() => editor.exec(`document.querySelector('.qv-test-controls').remove()`));

  test('show their localised labels, rows, unit and hover text', async () => {
    const shown = await editor.exec(`const w = __c.w; return {
      button: [w.button.el.textContent, w.button.el.title, w.button.el.classList.contains('qv-button-big')],
      rows: [...w.dropdown.select.options].map((o) => o.textContent),
      label: w.dropdown.labelEl.textContent,
      text: [w.text.labelEl.textContent, w.text.unitEl.textContent],
      check: w.check.labelEl.textContent,
      plain: w.label.el.textContent };`);
    assert.deepEqual(shown, {
      button: ['Open', 'New Project', true],
      rows: ['Export as', 'Literal row', 'Export Layers'],
      label: 'Export',
      text: ['Print', 'mm'],
      check: 'Rulers',
      plain: 'plain <b>text</b>',
    });
  });

  test('a user change dispatches widgetSelect, which does not bubble', async () => {
    await editor.click('[data-t="dropdown"] option:nth-child(3)');
    await editor.click('[data-t="text"] input');
    await editor.keys('12');
    await editor.click('[data-t="check"] input');
    await editor.click('[data-t="button"]');
    assert.deepEqual(await editor.exec('return __c.heard'), ['dropdown:2', 'text:1', 'text:12', 'check:true', 'button:click']);
    assert.deepEqual(await editor.exec('return __c.parent.heard'), []);
  });

  test('a button takes markup only as given, never from a string table', async () => {
    const { value } = await editor.call(`
      const { Button } = await import('/ui/widgets/button.js');
      const { iconImgHtml } = await import('/ui/config/icons.js');
      const { Locale } = await import('/core/i18n/locale.js');
      Locale.addTable('en', { ...I18N_DATA.tables.en, test: { markup: '<img src="x" onerror="window.__injected = 1">' } });
      try {
        const icon = new Button(iconImgHtml('tools/zoom', 16));
        const text = new Button('test.markup');
        document.body.append(text.el);
        await new Promise((r) => setTimeout(r, 100));
        text.el.remove();
        return { icon: icon.el.querySelector('img')?.getAttribute('src'), text: text.el.textContent,
                 images: text.el.querySelectorAll('img').length, injected: window.__injected ?? null };
      } finally {
        Locale.addTable('en', I18N_DATA.tables.en);
      }`);
    assert.deepEqual(value, { icon: 'assets/icons/tools/zoom.svg', text: '<img src="x" onerror="window.__injected = 1">', images: 0, injected: null });
  });

  test('values set by code are read back and do not count as user changes', async () => {
    const { value } = await editor.call(`
      const w = __c.w;
      __c.heard.length = 0;
      w.dropdown.setValue(1);
      w.text.setValue(7.5);
      w.check.setValue(false);
      const before = [w.dropdown.getValue(), w.text.getValue(), w.check.getValue()];
      w.dropdown.setItems(['a', 'b']);
      const kept = w.dropdown.getValue();
      w.dropdown.setItems(['only']);
      const clamped = w.dropdown.getValue();
      w.button.disable();
      w.button.el.click();
      w.button.enable();
      return { before, kept, clamped, heard: __c.heard };`);
    assert.deepEqual(value, { before: [1, '7.5', false], kept: 1, clamped: 0, heard: [] });
  });
});
