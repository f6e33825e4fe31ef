// The shell's host calls and its embedding: writing a file through the host,
// the exit command, the editor inside a frame, and switching the language.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appDataDir, Editor, waitFor } from './lib/editor.mjs';


describe('the shell', () => {
  let editor;
  before(async () => {
    editor = await Editor.start();
    await editor.waitForInterface();
  });
  after(() => editor?.stop());

  test('nativeWriteFile writes the bytes to the path, replacing the file', async () => {
    const target = path.join(editor.home.dir, 'a folder', 'bild für + 100%.bin');
    fs.mkdirSync(path.dirname(target));
    fs.writeFileSync(target, 'old content that is longer');
    const { value, error } = await editor.call(`
      const { nativeWriteFile } = await import('/core/native-host.js');
      await nativeWriteFile(args[0], new Uint8Array([0, 1, 2, 254, 255]));
      return 'written';`, target);
    assert.equal(error, undefined);
    assert.equal(value, 'written');
    assert.deepEqual([...fs.readFileSync(target)], [0, 1, 2, 254, 255]);
    const missing = await editor.call(`const { nativeWriteFile } = await import('/core/native-host.js');
      await nativeWriteFile(args[0], new Uint8Array([1]));`, path.join(editor.home.dir, 'no', 'such', 'x'));
    assert.match(missing.error, /\(os error 2\)$/);
  });

  test('the editor inside a frame tells its parent when it is done and takes messages only from it', async () => {
    const { value } = await editor.call(`
      const frame = document.createElement('iframe');
      frame.style.cssText = 'position:fixed;left:0;top:0;width:900px;height:600px;opacity:0;pointer-events:none';
      const done = new Promise((resolve) => addEventListener('message', (e) => {
        if (e.source === frame.contentWindow && e.data === 'done') resolve(e.origin);
      }));
      frame.src = '/index.html';
      document.body.append(frame);
      const origin = await done;
      const inner = frame.contentWindow;
      const warned = [];
      inner.console.warn = (...a) => warned.push(a.join(' '));
      const innerFrame = inner.document.createElement('iframe');
      inner.document.body.append(innerFrame);
      // A window that is not the parent: its messages are ignored.
      innerFrame.contentWindow.eval('parent.postMessage("from a child frame", "*"); parent.postMessage(new Uint8Array([1]), "*");');
      await new Promise((r) => setTimeout(r, 200));
      const ignored = warned.length;
      inner.postMessage('app.documents.length', '*');
      inner.postMessage(new Uint8Array([137, 80, 78, 71]), '*');
      // The parent's bytes reach the open path, which says it cannot read them.
      const toasts = () => inner.document.querySelectorAll('.qv-toast').length;
      for (let waited = 0; waited < 10000 && !(toasts() && warned.length); waited += 50)
        await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 200));  // nothing more follows
      const notices = toasts();
      const result = { origin, ignored, warned, notices, host: typeof inner.__QUILLAVENT__ };
      frame.remove();
      return result;`);
    assert.equal(value.origin, 'quillavent://localhost');
    assert.equal(value.ignored, 0);
    assert.deepEqual(value.warned, ['Quillavent: nothing handles uiDispatch runScriptText']);
    assert.equal(value.notices, 1);
    assert.equal(value.host, 'undefined', 'a frame never gets the host bridge');
  });

  test('plugin messages go to the plugin protocol with their sender and no further', async () => {
    const { value } = await editor.call(`
      const { provideService } = await import('/ui/shell/app-extensions.js');
      const seen = [];
      provideService('plugins', {
        isPluginIpcMessage: (d) => !!d && d.qvPlugin === 1 && typeof d.cmd === 'string',
        handlePluginIpcMessage: (controller, data, source) => seen.push([controller === quillavent, data.cmd, source === window]),
      });
      const warned = [];
      const warn = console.warn;
      console.warn = (...a) => warned.push(a.join(' '));
      try {
        postMessage({ qvPlugin: 1, cmd: 'ping', requestId: 'a1' }, '*');
        postMessage({ qvPlugin: '1', cmd: 'ping' }, '*');
        postMessage('a script from no parent', '*');
        await new Promise((r) => setTimeout(r, 100));
      } finally {
        console.warn = warn;
        provideService('plugins', null);
      }
      return { seen, warned };`);
    assert.deepEqual(value, { seen: [[true, 'ping', true]], warned: [] });
  });

  test('a language switch retranslates the interface and is kept in the settings', async () => {
    const { value } = await editor.call(`
      const { Locale } = await import('/core/i18n/locale.js');
      const eo = { file: { open: 'Malfermi', openRecent: 'Lastatempaj' }, clipboard: { new: 'Nova' } };
      Locale.init({ languages: [...I18N_DATA.languages, { name: 'Esperanto', code: 'eo' }], tables: { ...I18N_DATA.tables, eo } }, 'en');
      quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'CHANGE_LANGUAGE', lang: Locale.findLanguageIndex('eo') });
      await new Promise((r) => setTimeout(r, 50));
      const shown = [...document.querySelectorAll('.qv-home-actions button, .qv-home-heading, .qv-panel-tab-title')].map((e) => e.textContent);
      return { shown, lang: document.documentElement.lang, code: Locale.getCurrentLanguageCode(), mirror: localStorage.getItem('qv.language') };`);
    assert.deepEqual(value.shown.slice(0, 3), ['Nova', 'Malfermi', 'Lastatempaj']);
    assert.equal(value.shown[3], 'Colour', 'a key the language lacks shows in English');
    assert.deepEqual([value.lang, value.code, value.mirror], ['eo', 'eo', 'eo']);
    const file = path.join(appDataDir(editor.home), 'settings.json');
    await waitFor(() => JSON.parse(fs.readFileSync(file, 'utf8')).language === 'eo', { what: 'the language in the settings' });
  });

  test('exitApplication with nothing modified ends the process with status 0', async () => {
    // Later than the driver's answer, which a process gone too soon could not give.
    await editor.exec(`setTimeout(() => quillavent.dispatchUiCommand('exitApplication'), 300)`);
    const { code, signal } = await editor.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
  });
});
