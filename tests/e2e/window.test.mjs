// The window and the served page, checked in the real editor.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';

describe('the main window', () => {
  let editor;
  before(async () => {
    editor = await Editor.start();
  });
  after(() => editor?.stop());

  test('opens titled Quillavent at 1440 x 900 with the page loaded', async () => {
    const id = await editor.xWindowId();
    assert.equal((await editor.x('xdotool', 'getwindowname', id)).trim(), 'Quillavent');
    const rect = await editor.windowRect();
    assert.equal(rect.width, 1440);
    assert.equal(rect.height, 900);
    assert.equal(await editor.exec('return document.title'), 'Quillavent');
    assert.equal(await editor.exec('return location.href'), 'quillavent://localhost/index.html');
  });

  test('cannot be made smaller than 960 x 600 but can grow', async () => {
    const hints = await editor.x('xprop', '-id', await editor.xWindowId(), 'WM_NORMAL_HINTS');
    assert.match(hints, /minimum size: 960 by 600/);
    await editor.setWindowRect({ width: 400, height: 300 });
    const small = await editor.windowRect();
    assert.ok(small.width >= 960 && small.height >= 600, JSON.stringify(small));
    await editor.setWindowRect({ width: 1600, height: 1000 });
    await waitFor(async () => (await editor.windowRect()).width === 1600, { what: 'the window to grow' });
    await editor.setWindowRect({ width: 1440, height: 900 });
  });

  test('serves the web root with its fallbacks and content types', async () => {
    const { value: answers } = await editor.call(`
      const get = async (p) => {
        const r = await fetch(p);
        const bytes = new Uint8Array(await r.arrayBuffer());
        return { status: r.status, type: r.headers.get('content-type'), text: new TextDecoder().decode(bytes),
                 head: Array.from(bytes.slice(0, 4)) };
      };
      const out = {};
      for (const p of ['/', '/index.html', '/main.js', '/main.js?x#y', '/no/such/module.js', '/core/',
                       '/assets/notices/About%20Quillavent.txt', '/wasm/engine.wasm', '/MAIN.JS'])
        out[p] = await get(p);
      return out;`);
    const index = answers['/index.html'];
    assert.equal(index.status, 200);
    assert.equal(index.type, 'text/html');
    assert.match(index.text, /<title>Quillavent<\/title>/);
    assert.equal(answers['/'].text, index.text);
    assert.equal(answers['/main.js'].type, 'text/javascript');
    assert.equal(answers['/main.js?x#y'].text, answers['/main.js'].text);
    for (const fallback of ['/no/such/module.js', '/core/', '/MAIN.JS']) {
      assert.equal(answers[fallback].status, 200, fallback);
      assert.equal(answers[fallback].type, 'text/html', fallback);
      assert.equal(answers[fallback].text, index.text, fallback);
    }
    assert.match(answers['/assets/notices/About%20Quillavent.txt'].text, /desktop image editor/);
    assert.equal(answers['/wasm/engine.wasm'].type, 'application/wasm');
    assert.deepEqual(answers['/wasm/engine.wasm'].head, [0, 0x61, 0x73, 0x6d]);
  });

  test('sends no content security policy and lets inline scripts run', async () => {
    const { value } = await editor.call(`
      const r = await fetch('/index.html');
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true;';
      document.head.append(s);
      return { csp: r.headers.get('content-security-policy'), ran: window.__inlineRan === true };`);
    assert.deepEqual(value, { csp: null, ran: true });
  });

  test('keeps the keyboard zoom keys for the page', async () => {
    await editor.exec(`window.__keys = []; addEventListener('keydown', (e) => __keys.push(e.ctrlKey + '+' + e.key));`);
    const id = await editor.xWindowId();
    await editor.x('xdotool', 'windowfocus', '--sync', id);
    await editor.x('xdotool', 'key', '--window', id, 'ctrl+plus', 'ctrl+minus');
    await waitFor(async () => (await editor.exec('return __keys.length')) >= 2, { what: 'the zoom keys' });
    assert.equal(await editor.exec('return window.devicePixelRatio'), 1);
  });

  test('does not serve local files by URL', async () => {
    const { value } = await editor.call(`
      try { await fetch('file:///etc/hostname'); return 'served'; } catch (e) { return 'refused'; }`);
    assert.equal(value, 'refused');
  });
});
