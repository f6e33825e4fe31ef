// Start-up of the real editor: the boot order, the error bar, and what the
// launch reads from and writes to the settings on disk.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appDataDir, Editor, freshHome, root, waitFor } from './lib/editor.mjs';
import { decodePng } from './lib/png.mjs';


// Two animation frames, so what the page changed is on screen.
const painted = (editor) => editor.call('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');

const diagnostics = (editor) => editor.exec('return window.quillaventDiagnostics');

describe('boot', () => {
  let editor;
  before(async () => {
    editor = await Editor.start();
    await editor.waitForInterface();
  });
  after(() => editor?.stop());

  test('comes up with no uncaught error and no console error', async () => {
    assert.deepEqual(await diagnostics(editor), { uncaughtErrors: [], consoleErrors: [] });
    const { value } = await editor.call(`
      const { getEngine } = await import('/core/wasm-engine.js');
      const marks = performance.getEntriesByType('mark').map((m) => m.name);
      return {
        marks,
        engine: typeof getEngine().engineVersion(),
        languages: I18N_DATA.languages.map((l) => l.code),
        tables: Object.keys(I18N_DATA.tables),
        bindb: typeof BINDB.icons,
        home: !document.querySelector('.qv-home').hidden,
        title: document.querySelector('.qv-home-title').textContent,
        tabs: document.querySelectorAll('.qv-panel-tab').length,
      };`);
    assert.deepEqual(value.marks, ['qv:engine', 'qv:controller', 'qv:deferred-startup-done']);
    assert.equal(value.engine, 'string', 'the engine is loaded before the controller starts');
    const shipped = JSON.parse(fs.readFileSync(path.join(root, 'src/core/i18n/locales/languages.json'), 'utf8'));
    assert.deepEqual(value.languages, shipped.map((l) => l.code));
    assert.deepEqual(value.tables, ['en']);
    assert.equal(value.bindb, 'string');
    assert.equal(value.home, true);
    assert.equal(value.title, 'Quillavent');
    assert.ok(value.tabs > 0);
  });

  test('draws the workspace in the default theme', async () => {
    await painted(editor);
    const png = decodePng(await editor.screenshotPng());
    const bg = await editor.exec(`return getComputedStyle(document.querySelector('.qv-home')).backgroundColor`);
    assert.equal(bg, 'rgb(21, 23, 28)');
    assert.deepEqual(png.pixel(60, 300), [21, 23, 28]);
  });

  test('an uncaught error and a rejected promise show in the bar at the bottom, which can be dismissed', async () => {
    await editor.exec(`setTimeout(() => { throw new Error('boom in a timer'); }, 0);`);
    const text = () => editor.exec(`return document.querySelector('#qv-error-bar')?.textContent ?? null`);
    await waitFor(async () => (await text())?.includes('Error: boom in a timer'), { what: 'the error bar' });
    await editor.exec(`Promise.reject(new TypeError('nobody caught this'));`);
    await waitFor(async () => (await text())?.includes('TypeError: nobody caught this'), { what: 'the second error' });
    assert.match(await text(), /\(2 errors\)/);

    const placed = await editor.exec(`const r = document.querySelector('#qv-error-bar').getBoundingClientRect();
      return { bottom: r.bottom, width: r.width, innerHeight, innerWidth };`);
    assert.equal(placed.bottom, placed.innerHeight);
    assert.equal(placed.width, placed.innerWidth);
    const d = await diagnostics(editor);
    assert.equal(d.uncaughtErrors.length, 2);
    assert.equal(d.consoleErrors.filter((l) => l.startsWith('[QV] uncaught error:')).length, 2);

    await editor.click('#qv-error-bar .qv-error-bar-close');
    await waitFor(async () => (await text()) === null, { what: 'the bar to go' });
    await editor.exec(`setTimeout(() => { throw new Error('after dismissing'); }, 0);`);
    await waitFor(async () => (await text())?.includes('after dismissing'), { what: 'the bar again' });
    assert.doesNotMatch(await text(), /errors\)/, 'the count starts again');
    await editor.click('#qv-error-bar .qv-error-bar-close');
  });
});

describe('launch settings on disk', () => {
  test('a failed launch step is logged and the interface still comes up', async () => {
    const home = freshHome();
    // A link to itself where the settings file should be: the store can
    // neither read it nor take it for a file to set aside.
    fs.mkdirSync(appDataDir(home), { recursive: true });
    fs.symlinkSync('settings.json', path.join(appDataDir(home), 'settings.json'));
    const editor = await Editor.start({ home });
    try {
      await editor.waitForInterface();
      const d = await diagnostics(editor);
      assert.ok(d.consoleErrors.some((l) => l.startsWith('Quillavent: launch failed settings')), d.consoleErrors.join('\n'));
      assert.deepEqual(d.uncaughtErrors, []);
      const built = await editor.exec(`return [document.querySelectorAll('.qv-panel-tab').length, !document.querySelector('.qv-home').hidden]`);
      assert.ok(built[0] > 0 && built[1], JSON.stringify(built));
    } finally {
      await editor.stop();
    }
  });

  test('reads theme, open panels and recent files at launch, and keeps changes for the next start', async () => {
    const home = freshHome();
    const dir = appDataDir(home);
    fs.mkdirSync(dir, { recursive: true });
    const recent = [{ name: 'cat.png', path: '/pictures/cat.png' }, { name: 'dog.psd', path: '/pictures/dog.psd' }];
    fs.writeFileSync(path.join(dir, 'settings.json'), JSON.stringify({ recentFiles: recent, filesystem: { lastOpenDirectory: '/pictures' } }));

    const first = await Editor.start({ home });
    await first.waitForInterface();
    const homeEntries = await first.exec(`return [...document.querySelectorAll('.qv-home-recent-entry')].map((b) => [b.textContent, b.title])`);
    assert.deepEqual(homeEntries, [['cat.png', '/pictures/cat.png'], ['dog.psd', '/pictures/dog.psd']]);
    // The names sit centred under the centred heading, as drawn.
    const offsets = await first.exec(`const centre = (r) => r.left + r.width / 2;
      const heading = centre(document.querySelector('.qv-home-heading').getBoundingClientRect());
      return [...document.querySelectorAll('.qv-home-recent-entry')].map((b) => {
        const range = document.createRange();
        range.selectNodeContents(b);
        return Math.round(centre(range.getBoundingClientRect()) - heading);
      });`);
    assert.ok(offsets.every((d) => Math.abs(d) <= 2), `the names' centres lie ${offsets.join(', ')} px from the heading's`);
    await first.exec(`
      quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'CHANGE_THEME', theme: 3 });
      quillavent.dispatchUiCommand('registerFontFaceFromUrlParam', { dialogRouteId: '12' });
      quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'TOGGLE_RULERS' });`);
    const file = path.join(dir, 'settings.json');
    const saved = await waitFor(() => {
      const s = JSON.parse(fs.readFileSync(file, 'utf8'));
      return s.theme === 3 && s.openPanels?.includes(12) && s.view?.rulers === true && s;
    }, { what: 'the settings on disk' });
    assert.deepEqual(saved.filesystem, { lastOpenDirectory: '/pictures' }, "the host's key is kept");
    assert.deepEqual(saved.recentFiles, recent);
    await first.stop({ keepHome: true });

    const second = await Editor.start({ home });
    try {
      await second.waitForInterface();
      const state = await second.exec(`return {
        theme: document.body.dataset.theme,
        navigator: !!document.querySelector('.qv-panel-tab[data-panel-id="12"]'),
        rulers: quillavent.appData.rulers,
      }`);
      assert.deepEqual(state, { theme: 'pearl', navigator: true, rulers: true });
    } finally {
      await second.stop();
    }
  });
});
