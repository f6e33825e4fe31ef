// The native side of the menus in the real program: the layout the
// host reads, menu actions the host sends back, a native menu item chosen in
// the window, and the quit request's way out.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Editor, root, waitFor } from './lib/editor.mjs';
import { writePicture } from './lib/menu-fixtures.mjs';

const closeRequest = path.join(root, 'tests/e2e/tools/close-request.py');

describe('the native menu', () => {
  let editor;
  before(async () => {
    editor = await Editor.start();
    await editor.waitForInterface();
    // Every layout the page sends from here on.
    await editor.exec(`window.__specs = []; const core = window.__QUILLAVENT__.core; const invoke = core.invoke;
      core.invoke = (command, args, options) => {
        if (command === 'quillavent_install_native_menu') __specs.push(JSON.parse(JSON.stringify(args.spec)));
        return invoke(command, args, options);
      };`);
  });
  after(() => editor?.stop());

  const emit = (payload) => editor.invoke('quillavent_emit_menu_action', { payload });
  const theme = () => editor.exec('return document.body.dataset.theme');
  // The tick of each row of More > Theme in the last layout sent.
  const themeTicks = () => editor.exec('return __specs.at(-1).menus[8].items[1].submenu.map((i) => i.checked)');

  test('was installed at start-up, the strip stays visible off macOS', async () => {
    const { value } = await editor.call(`const m = await import('/ui/menu/native-menu-bridge.js');
      return [m.isNativeMenuBarInstalled(), document.body.classList.contains(m.HTML_MENU_HIDDEN_CLASS),
        getComputedStyle(document.querySelector('.topbar')).display];`);
    assert.deepEqual(value, [true, false, 'flex']);
  });

  test('the host accepts the layout the page builds, with or without a document', async () => {
    const { value } = await editor.call(`
      const { buildNativeMenuSpec } = await import('/ui/menu/native-menu-layout.js');
      const { MenuBar } = await import('/ui/menu/menu-bar.js');
      const { Document } = await import('/document/model/document.js');
      const { Layer } = await import('/document/model/layer.js');
      const doc = new Document({ width: 2, height: 2, name: 'a & b.png' });
      const text = new Layer({ name: 'Title', rect: { x: 0, y: 0, width: 2, height: 2 } });
      text.add.TySh = {};
      doc.layers.push(new Layer({ name: 'Back', rect: { x: 0, y: 0, width: 2, height: 2 }, buffer: new Uint8Array(16) }), text);
      doc.selectedLayerIndices = [1];
      doc.parentDocRef = {};
      doc.channels.push({ name: 'Quick Mask' });
      doc.rebuildLayerTree();
      const answers = [];
      for (const d of [null, doc]) {
        const spec = buildNativeMenuSpec(MenuBar.data, d, quillavent.appData);
        answers.push(await window.__QUILLAVENT__.core.invoke('quillavent_install_native_menu', { spec }));
      }
      return answers;`);
    assert.deepEqual(value, [null, null]);
  });

  test('a menu action from the host runs the row its path names, and the refresh shows the change', async () => {
    await editor.exec('__specs.length = 0');
    assert.deepEqual(await emit({ path: [8, 1, 3] }), { value: null });
    await waitFor(async () => (await theme()) === 'pearl', { what: 'the Pearl theme' });
    await waitFor(() => editor.exec('return __specs.length > 0'), { what: 'a refreshed layout' });
    assert.deepEqual(await themeTicks(), [false, false, false, true, false, false]);
    await emit({ path: [8, 1, 0] });
    await waitFor(async () => (await theme()) === 'midnight', { what: 'the Midnight theme' });
  });

  test('a descriptor from the host is dispatched as it is; what names no row does nothing', async () => {
    await emit({ path: [7] });
    await emit({ path: [8, 1, 99] });
    await emit({ action: {} });
    await emit('qv/menu/8/1/3');
    await emit({ action: { appEventType: 'uiDispatch', payload: { dispatchKind: 'openCommandPaletteSearch' } } });
    await waitFor(() => editor.exec('return quillavent.commandPalette.isOpen'), { what: 'the command palette' });
    assert.equal(await theme(), 'midnight');
    await editor.exec('quillavent.commandPalette.close()');
  });

  test('opening a panel from the Window menu sends a layout with its tick', async () => {
    await editor.exec('__specs.length = 0');
    const windowMenu = () => editor.exec('return (__specs.at(-1) ?? { menus: [] }).menus[7]');
    // Histogram is the seventh panel row, after the More branch.
    await emit({ path: [7, 7] });
    await waitFor(async () => (await windowMenu())?.items[7]?.checked === true, { what: 'Histogram ticked in the native menu' });
    assert.equal((await windowMenu()).items[7].label, 'Histogram');
  });

  test('a chrome event asking to hide the strip hides it and lays the window out again', async () => {
    await editor.call(`window.__resized = 0; addEventListener('resize', () => __resized++);
      await window.__QUILLAVENT__.event.emit('quillavent:chrome', { hideHtmlMenuBar: false });
      await window.__QUILLAVENT__.event.emit('quillavent:chrome', { hideHtmlMenuBar: 'yes' });`);
    const shown = () => editor.exec(`return getComputedStyle(document.querySelector('.topbar')).display`);
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual([await shown(), await editor.exec('return __resized')], ['flex', 0]);
    await editor.call(`await window.__QUILLAVENT__.event.emit('quillavent:chrome', { hideHtmlMenuBar: true })`);
    await waitFor(async () => (await shown()) === 'none', { what: 'the strip to hide' });
    assert.equal(await editor.exec('return __resized'), 1);
    await editor.exec(`document.body.classList.remove('quillavent-hide-html-menu')`);
  });

  test('an item of the window menu bar reaches the row its id names', async () => {
    const rulers = await editor.exec('return quillavent.appData.rulers');
    await editor.call(`
      const m = window.__QUILLAVENT__.menu.call;
      const item = await m('new', { kind: 'MenuItem', id: 'qv/menu/6/6', text: 'Rulers' });
      const view = await m('new', { kind: 'Submenu', text: 'View', items: [item] });
      await m('set_as_window_menu', { rid: await m('new', { kind: 'Menu', items: [view] }) });`);
    await editor.x('xdotool', 'windowfocus', '--sync', await editor.xWindowId());
    await editor.x('xdotool', 'key', '--delay', '100', 'F10', 'Down', 'Return');
    await waitFor(async () => (await editor.exec('return quillavent.appData.rulers')) === !rulers, { what: 'the rulers to flip' });
  });
});

describe('the quit request', () => {
  test('with nothing modified the window closes and the program ends with status 0', async () => {
    const editor = await Editor.start();
    try {
      await editor.waitForInterface();
      await editor.x(closeRequest, await editor.xWindowId());
      const { code, signal } = await editor.exited;
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
    } finally {
      await editor.stop();
    }
  });

  test('a modified document is asked about: Cancel keeps the program, OK ends it', async () => {
    const editor = await Editor.start();
    try {
      await editor.waitForInterface();
      await editor.exec('quillavent.openFilePaths([arguments[0]])', writePicture(editor.home, 'sketch.png'));
      // Nothing edits it yet; the flag stands for an edit.
      await waitFor(() => editor.exec(`const doc = quillavent.getCurrentDoc(); if (doc) doc.modified = true; return !!doc`),
        { what: 'the picture to open' });
      const main = await editor.xWindowId();
      const question = async () => {
        await editor.x(closeRequest, main);
        return waitFor(async () => {
          const ids = (await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Quillavent$')).trim().split('\n');
          return ids.find((id) => id !== main);
        }, { what: 'the question' });
      };
      const keys = (win, key) => editor.x('xdotool', 'windowfocus', '--sync', win).then(() => editor.x('xdotool', 'key', '--clearmodifiers', key));
      await keys(await question(), 'Escape');
      await waitFor(async () => (await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Quillavent$')).trim() === main,
        { what: 'the question to go' });
      assert.equal(await editor.exec('return quillavent.documents.length'), 1);
      assert.equal(editor.process.exitCode, null);
      await keys(await question(), 'Return');
      const { code, signal } = await editor.exited;
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
    } finally {
      await editor.stop();
    }
  });
});
