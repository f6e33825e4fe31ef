// Sidebar plugins as a user installs them: folders in the plugins folder of a
// fresh data home, shown as sandboxed panels in the real window, asking the
// editor through window messages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appDataDir, Editor, freshHome, inFrame, waitFor } from './lib/editor.mjs';

const SECRET = 'TOP SECRET from outside the plugin';

function writePlugin(pluginsDir, folder, manifest, files) {
  const dir = path.join(pluginsDir, folder);
  for (const [name, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), content);
  }
  fs.writeFileSync(path.join(dir, 'plugin.json'), typeof manifest === 'string' ? manifest : JSON.stringify(manifest));
  return dir;
}

const manifest = (id, name, fields) => ({ id, name, version: '1.0.0', entry: 'index.html', icon: 'icon.svg', width: 260, height: 160, ...fields });

// Records what the editor sends; the test drives the page from inside the frame.
const RECORDER = 'window.received = []; addEventListener("message", (e) => { if (e.source === parent) received.push(e.data); });';

// Inside a frame: posts a plugin message to the editor and resolves with the
// reply that echoes its requestId; a PNG comes back as a data URL.
const ASK = `const ask = (msg) => new Promise((resolve, reject) => {
    const want = typeof msg.requestId === 'string' ? msg.requestId : null;
    const timer = setTimeout(() => reject(new Error('no reply to ' + msg.cmd)), 15000);
    addEventListener('message', function heard(e) {
      if (e.source !== parent || e.data?.qvPlugin !== 1 || e.data.requestId !== want) return;
      removeEventListener('message', heard);
      clearTimeout(timer);
      resolve(e.data);
    });
    parent.postMessage(msg, '*');
  });
  const dataUrl = (buffer) => new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.readAsDataURL(new Blob([buffer]));
  });`;

const FRAME = (panelId) => `.qv-panel[data-panel-id="${panelId}"] iframe[data-plugin-panel]`;

// The picture's own pixels as RGBA bytes, read by another program.
function rgbaOf(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  return { width, height, rgba: execFileSync('convert', [file, '-depth', '8', 'rgba:-'], { maxBuffer: 1 << 28 }) };
}

describe('sidebar plugins from the plugins folder', () => {
  let editor;
  let home;
  let pluginsDir;
  let small;
  let large;
  let alphaIcon;
  let fontPicture;
  let fontScript;
  before(async () => {
    home = freshHome();
    pluginsDir = path.join(appDataDir(home), 'plugins');
    const pictures = path.join(home.dir, 'pictures');
    fs.mkdirSync(pictures);
    small = path.join(pictures, 'small.png');
    large = path.join(pictures, 'large.png');
    // Every pixel its own: a sampling or colour fault cannot hide.
    execFileSync('convert', ['-size', '300x200', 'xc:gray', '+noise', 'Random', '-depth', '8', small]);
    execFileSync('convert', ['-size', '3000x2000', 'xc:gray', '+noise', 'Random', '-depth', '8', large]);
    const iconFile = path.join(home.dir, 'icon.png');
    execFileSync('convert', ['-size', '16x16', 'xc:#c03020', iconFile]);
    alphaIcon = fs.readFileSync(iconFile);
    const outside = path.join(home.dir, 'outside.js');
    fs.writeFileSync(outside, `window.secret = ${JSON.stringify(SECRET)};`);

    // The folder's name is not its order: the host lists plugins by name.
    writePlugin(pluginsDir, 'z-alpha', manifest('alpha', 'Alpha Finder', { entry: 'ui/index.html', icon: 'icon.PNG', themed: true, width: 280, height: 180 }), {
      'ui/index.html': '<!doctype html><p>Alpha</p><script src="main.js"></script>',
      'ui/main.js': RECORDER,
      'icon.PNG': alphaIcon,
    });
    const beta = writePlugin(pluginsDir, 'beta', manifest('beta', 'Beta Notes'), {
      'index.html': '<!doctype html><html><head><link rel="stylesheet" href="style.css"></head><body><p>Beta</p>\n' +
        '<script src="js/app.js"></script>\n<script src="leak.js"></script>\n</body></html>',
      'js/app.js': RECORDER,
      'style.css': 'body { background: rgb(1, 2, 3); }',
      'icon.svg': '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#2080f0"/></svg>',
    });
    fs.symlinkSync(outside, path.join(beta, 'leak.js'));
    writePlugin(pluginsDir, 'broken', '{"id": "broken", "name": "Broken", "version": "1", "entry": "index.html", "icon": "icon.svg", "height": 10}', {
      'index.html': '<p>never shown</p>', 'icon.svg': '<svg/>',
    });
    const escape = writePlugin(pluginsDir, 'escape', manifest('escape', 'Escape'), { 'icon.svg': '<svg/>' });
    fs.symlinkSync(outside, path.join(escape, 'index.html'));

    // What the page may read by itself: files in the user's font folder.
    const fonts = path.join(home.env.XDG_DATA_HOME, 'fonts');
    fs.mkdirSync(fonts, { recursive: true });
    fontPicture = path.join(fonts, 'swatch.png');
    execFileSync('convert', ['-size', '6x4', 'xc:#3060c0', fontPicture]);
    fontScript = path.join(fonts, 'note.js');
    fs.writeFileSync(fontScript, 'window.fromFonts = 1;');

    editor = await Editor.start({ home, args: [small, large] });
    await editor.waitForInterface();
    await waitFor(() => editor.exec('return quillavent.documents.length === 2'), { what: 'both pictures to open' });
  });
  after(() => editor?.stop());

  test('the panels appear in the host\u2019s order with their titles and icons; broken folders are skipped', async () => {
    const shown = await editor.exec(`
      const strip = [...document.querySelectorAll('.qv-strip-button')].filter((b) => b.dataset.panelId.startsWith('plg_'))
        .map((b) => ({ id: b.dataset.panelId, title: b.title, icon: b.querySelector('img')?.src, themed: b.querySelector('img')?.classList.contains('qv-themed') }));
      const tabs = [...document.querySelectorAll('.qv-panel-group[data-column="5"] .qv-panel-tab')].map((t) => t.textContent);
      const frame = document.querySelector('iframe[data-plugin-panel]');
      return { strip, tabs, frame: { cls: frame.className, sandbox: frame.getAttribute('sandbox'), style: frame.getAttribute('style'), panel: frame.closest('.qv-panel').dataset.panelId } };`);
    const svg = fs.readFileSync(path.join(pluginsDir, 'beta', 'icon.svg'));
    assert.deepEqual(shown.strip, [
      { id: 'plg_alpha', title: 'Alpha Finder', icon: `data:image/png;base64,${alphaIcon.toString('base64')}`, themed: true },
      { id: 'plg_beta', title: 'Beta Notes', icon: `data:image/svg+xml;base64,${svg.toString('base64')}`, themed: false },
    ]);
    assert.deepEqual(shown.tabs, ['Alpha Finder', 'Beta Notes']);
    assert.deepEqual(shown.frame, { cls: 'padded', sandbox: 'allow-scripts', style: 'width:280px; height:180px', panel: 'plg_alpha' });
    assert.match(editor.stderr, /^Quillavent: skipping plugin folder broken: invalid plugin\.json: missing field `width`/m);
    assert.match(editor.stderr, /^Quillavent: skipping plugin folder escape: path escapes plugin dir: index\.html$/m);
    // The icon drawn is the plugin's own picture.
    const drawn = await editor.exec(`const img = document.querySelector('.qv-strip-button[data-panel-id="plg_alpha"] img');
      const c = document.createElement('canvas'); c.width = c.height = 1;
      c.getContext('2d').drawImage(img, 0, 0, 1, 1);
      return img.complete && img.naturalWidth === 16 && [...c.getContext('2d').getImageData(0, 0, 1, 1).data];`);
    assert.deepEqual(drawn, [0xc0, 0x30, 0x20, 255]);
  });

  test('the Window menu lists them after the built-in panels, and choosing one shows it', async () => {
    await editor.click('.qv-topbar-button[data-menu-index="7"]');
    await waitFor(() => editor.exec('return quillavent.overlayManager.popups.length === 1'), { what: 'the Window menu' });
    const labels = await editor.exec(`return [...quillavent.overlayManager.popups[0].widget.el.querySelectorAll(':scope > .qv-menu-row .qv-menu-label')].map((l) => l.textContent)`);
    assert.deepEqual(labels.slice(-3), ['Swatches', 'Alpha Finder', 'Beta Notes']);
    await editor.exec(`const row = [...quillavent.overlayManager.popups[0].widget.el.querySelectorAll(':scope > .qv-menu-row')]
      .find((r) => r.querySelector('.qv-menu-label').textContent === 'Beta Notes'); row.setAttribute('data-qv-row', '1');`);
    await editor.click('[data-qv-row]');
    await waitFor(() => editor.exec(`return document.querySelector('.qv-panel-group[data-column="5"] .qv-panel-tab.qv-active')?.textContent === 'Beta Notes'
      && !!document.querySelector('${FRAME('plg_beta')}')`), { what: 'the Beta Notes panel' });
  });

  test('a plugin page runs with its scripts and style sheets inlined, but not a file linked from outside its folder', async () => {
    const srcdoc = await editor.exec(`return document.querySelector('${FRAME('plg_beta')}').srcdoc`);
    assert.ok(srcdoc.includes(`<script>\n${RECORDER}\n</script>`));
    assert.ok(srcdoc.includes('<style>\nbody { background: rgb(1, 2, 3); }\n</style>'));
    assert.ok(srcdoc.includes('<script src="leak.js"></script>'), 'the linked file is left as a reference');
    assert.ok(!srcdoc.includes(SECRET));
    const seen = await inFrame(editor, FRAME('plg_beta'), `
      await new Promise((r) => (document.readyState === 'complete' ? r() : addEventListener('load', r)));
      return { recorder: Array.isArray(window.received), background: getComputedStyle(document.body).backgroundColor, secret: typeof window.secret };`);
    assert.deepEqual(seen.value, { recorder: true, background: 'rgb(1, 2, 3)', secret: 'undefined' });
  });

  test('ping is answered with its requestId, or null for one that is not a text', async () => {
    const { value, error } = await inFrame(editor, FRAME('plg_beta'), `${ASK}
      return [await ask({ qvPlugin: 1, cmd: 'ping', requestId: 'a1' }), await ask({ qvPlugin: 1, cmd: 'ping', requestId: 7 }),
              await ask({ qvPlugin: 1, cmd: 'rename', requestId: 'r' })];`);
    assert.equal(error, undefined);
    assert.deepEqual(value, [
      { qvPlugin: 1, cmd: 'pong', requestId: 'a1' },
      { qvPlugin: 1, cmd: 'pong', requestId: null },
      { qvPlugin: 1, cmd: 'error', requestId: 'r', error: 'Unknown plugin command: rename' },
    ]);
  });

  test('getComposite answers the current picture as a PNG, pixel for pixel, at most 2048 pixels long', async () => {
    const askComposite = (id) => inFrame(editor, FRAME('plg_beta'), `${ASK}
      const { png, ...fields } = await ask({ qvPlugin: 1, cmd: 'getComposite', requestId: arguments[0] });
      return { fields, isBuffer: png instanceof ArrayBuffer, png: await dataUrl(png) };`, id);
    const readBack = (reply, name) => {
      const file = path.join(home.dir, name);
      fs.writeFileSync(file, Buffer.from(reply.png.split(',')[1], 'base64'));
      return file;
    };

    // The large picture is current: sampled down by nearest neighbour.
    const big = (await askComposite('big')).value;
    assert.deepEqual(big.fields, { qvPlugin: 1, cmd: 'composite', requestId: 'big', width: 2048, height: 1365, sourceWidth: 3000, sourceHeight: 2000, scale: 2048 / 3000, mime: 'image/png' });
    assert.ok(big.isBuffer);
    const source = rgbaOf(large);
    const got = rgbaOf(readBack(big, 'big-composite.png'));
    assert.deepEqual([got.width, got.height], [2048, 1365]);
    let wrong = 0;
    for (let y = 0; y < 1365; y++) {
      const sy = Math.min(1999, Math.floor((y * 2000) / 1365));
      for (let x = 0; x < 2048; x++) {
        const sx = Math.min(2999, Math.floor((x * 3000) / 2048));
        if (source.rgba.readUInt32LE((sy * 3000 + sx) * 4) !== got.rgba.readUInt32LE((y * 2048 + x) * 4)) wrong++;
      }
    }
    assert.equal(wrong, 0, 'every pixel is its nearest source pixel');

    await editor.click('.qv-doc-tab:nth-child(1)');
    await waitFor(() => editor.exec('return quillavent.getCurrentDoc()?.name === "small.png"'), { what: 'the small picture\u2019s tab' });
    const whole = (await askComposite('small')).value;
    assert.deepEqual(whole.fields, { qvPlugin: 1, cmd: 'composite', requestId: 'small', width: 300, height: 200, sourceWidth: 300, sourceHeight: 200, scale: 1, mime: 'image/png' });
    const file = readBack(whole, 'small-composite.png');
    const diff = execFileSync('sh', ['-c', 'compare -metric AE "$0" "$1" null: 2>&1 || true', small, file]).toString().trim();
    assert.equal(diff, '0', 'ImageMagick finds no differing pixel');
    const layers = await editor.exec('const d = quillavent.getCurrentDoc(); return [d.layers.length, d.modified]');
    assert.deepEqual(layers, [1, false], 'the document is left as it was');
  });

  test('outgoing embed messages reach the plugin panels, whose pages live on through sidebar redraws', async () => {
    await editor.exec('quillavent.onComplete({ hello: "plugins" })');
    const { value } = await inFrame(editor, FRAME('plg_beta'), `
      const end = Date.now() + 10000;
      while (!received.some((m) => m?.hello === 'plugins') && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
      return received.filter((m) => m?.hello);`);
    assert.deepEqual(value, [{ hello: 'plugins' }]);
    // Clicking the shown tab redraws the sidebar; the page keeps what it heard.
    await editor.click('.qv-panel-group[data-column="5"] .qv-panel-tab.qv-active');
    await editor.click('.qv-strip-button[data-panel-id="plg_beta"]');
    await editor.click('.qv-strip-button[data-panel-id="plg_beta"]');
    assert.equal(await editor.exec('return document.querySelector(".qv-right-sidebar").classList.contains("qv-collapsed")'), false);
    assert.deepEqual((await inFrame(editor, FRAME('plg_beta'), 'return received.filter((m) => m?.hello)')).value, [{ hello: 'plugins' }]);
  });

  test('a plugin frame reaches neither the host commands nor the host bridge', async () => {
    const target = path.join(home.dir, 'written-by-plugin.txt');
    // The same calls from a plugin frame and from a sandboxed frame of the
    // page's own making, which lacks the plugin pages' content policy.
    const CALLS = `
      const tryIt = async (fn) => { try { return { ok: await fn() }; } catch (e) { return { threw: e.name }; } };
      const post = (command, body, headers) => fetch('qv-ipc://localhost/' + command, { method: 'POST', body, headers })
        .then(async (r) => ({ status: r.status, text: await r.text() }));
      return {
        bridge: typeof window.__QUILLAVENT__,
        parentBridge: await tryIt(() => typeof parent.__QUILLAVENT__),
        parentDocument: await tryIt(() => parent.document.title),
        read: await tryIt(() => post('read_plugin_file', JSON.stringify({ path: arguments[1] }), { 'Content-Type': 'application/json' })),
        save: await tryIt(() => post('save_file', new Uint8Array([1, 2, 3]), { 'Content-Type': 'application/octet-stream', 'X-Quillavent-Path': encodeURIComponent(arguments[0]) })),
        asset: await tryIt(() => fetch('qv-asset://localhost/' + encodeURIComponent(arguments[1])).then((r) => r.status)),
      };`;
    const file = path.join(pluginsDir, 'beta', 'style.css');
    const blocked = { threw: 'TypeError' };
    const plugin = (await inFrame(editor, FRAME('plg_beta'), CALLS, target, file)).value;
    assert.deepEqual(plugin, { bridge: 'undefined', parentBridge: { threw: 'SecurityError' }, parentDocument: { threw: 'SecurityError' }, read: blocked, save: blocked, asset: blocked });
    await editor.exec(`const f = document.createElement('iframe');
      f.id = 'sandboxed'; f.setAttribute('sandbox', 'allow-scripts'); f.srcdoc = '<p>made by the page</p>';
      document.body.append(f);`);
    await waitFor(() => inFrame(editor, '#sandboxed', 'return document.readyState === "complete"').then((r) => r.value), { what: 'the sandboxed frame' });
    const { value } = await inFrame(editor, '#sandboxed', CALLS, target, file);
    await editor.exec('document.getElementById("sandboxed").remove()');
    // The host refuses what reaches it, whatever the command.
    const refused = (command) => ({ ok: { status: 400, text: JSON.stringify(`command ${command} refused: the caller is not the application's own content`) } });
    assert.deepEqual(value.read, refused('read_plugin_file'));
    assert.deepEqual(value.save, refused('save_file'));
    assert.deepEqual(value.asset, blocked);
    assert.equal(fs.existsSync(target), false);
    const fromEditor = await editor.call('return fetch(window.__QUILLAVENT__.core.convertFileSrc(arguments[0])).then((r) => r.status)', file);
    assert.deepEqual(fromEditor, { error: 'Load failed' }, 'nor to the editor\u2019s own page');
  });

  test('a plugin frame loads nothing through the editor\u2019s own schemes, as image, script, fetch, frame or page', async () => {
    const asset = (file) => `qv-asset://localhost/${encodeURIComponent(file)}`;
    const images = {
      editorPicture: 'quillavent://localhost/assets/icons/app/logo.svg',
      pluginIcon: asset(fs.realpathSync(path.join(pluginsDir, 'beta', 'icon.svg'))),
      fontFolderPicture: asset(fontPicture),
    };
    const LOADS = `const load = (url) => new Promise((resolve) => {
        const i = new Image(); i.onload = () => resolve(i.naturalWidth > 0); i.onerror = () => resolve(false); i.src = url; });
      const run = (url) => new Promise((resolve) => {
        const s = document.createElement('script'); s.onload = () => resolve(window.fromFonts === 1); s.onerror = () => resolve(false);
        s.src = url; document.head.append(s); });
      const out = {};
      for (const [name, url] of Object.entries(arguments[0])) out[name] = await load(url);
      out.script = await run(arguments[1]);
      out.fetch = await fetch('quillavent://localhost/index.html', { mode: 'no-cors' }).then(() => true, () => false);
      return out;`;
    // The editor's own page loads every one of them.
    const everything = { editorPicture: true, pluginIcon: true, fontFolderPicture: true, script: true, fetch: true };
    assert.deepEqual((await editor.call(LOADS, images, asset(fontScript))).value, everything);
    const nothing = Object.fromEntries(Object.keys(everything).map((k) => [k, false]));
    assert.deepEqual((await inFrame(editor, FRAME('plg_beta'), LOADS, images, asset(fontScript))).value, nothing);

    // A frame inside the plugin's frame, and the plugin frame itself sent to
    // the editor's page: neither shows it.
    const refusedFrames = await inFrame(editor, FRAME('plg_beta'), `const f = document.createElement('iframe');
      f.id = 'inner'; f.src = 'quillavent://localhost/index.html';
      await new Promise((resolve) => { f.onload = resolve; document.body.append(f); });
      // A blank frame of its own, sent there afterwards; the policy says when it refuses.
      const blank = document.createElement('iframe');
      blank.id = 'blank';
      document.body.append(blank);
      const refused = new Promise((resolve) => {
        addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective));
        setTimeout(() => resolve('no refusal within 10 s'), 10000);
      });
      blank.contentWindow.location.href = 'quillavent://localhost/index.html';
      return await refused;`);
    assert.equal(refusedFrames.value, 'frame-src');
    for (const inner of ['#inner', '#blank']) {
      await editor.driver.request('POST', `${editor.session}/frame`, { id: await editor.find(FRAME('plg_beta')) });
      try {
        await editor.driver.request('POST', `${editor.session}/frame`, { id: await editor.find(inner) });
        assert.deepEqual(await editor.exec('return [document.title, typeof window.quillavent]'), ['', 'undefined'], inner);
      } finally {
        await editor.driver.request('POST', `${editor.session}/frame`, { id: null });
      }
    }
    await editor.exec(`quillavent.rightSidebar.showPanel('plg_alpha')`);
    const earlier = editor.blockedLoads().length;
    await inFrame(editor, FRAME('plg_alpha'), `window.stayed = true; location.href = 'quillavent://localhost/index.html';`);
    const moved = () => inFrame(editor, FRAME('plg_alpha'), 'return document.title').then((r) => r.value === 'Quillavent');
    // Settled once WebKit reports the load blocked, or the frame shows the page.
    await waitFor(async () => editor.blockedLoads().slice(earlier).includes('quillavent://localhost/index.html') || moved(), { what: 'the frame\u2019s navigation to settle' });
    assert.deepEqual((await inFrame(editor, FRAME('plg_alpha'), 'return [location.href, window.stayed]')).value, ['about:srcdoc', true]);
    assert.deepEqual(await editor.invoke('get_app_version'), { value: '0.9.7' });
    await editor.exec(`quillavent.rightSidebar.showPanel('plg_beta')`);
    await waitFor(() => editor.exec(`return !!document.querySelector('${FRAME('plg_beta')}')`), { what: 'the Beta Notes panel again' });
  });

  test('messages from frames that are not live plugin frames get nothing', async () => {
    // A frame of the page's own making, sandboxed like a plugin but not one.
    await editor.exec(`const f = document.createElement('iframe');
      f.id = 'stranger'; f.setAttribute('sandbox', 'allow-scripts');
      f.srcdoc = '<script>${RECORDER}<\\/script>';
      document.body.append(f);`);
    await waitFor(() => inFrame(editor, '#stranger', 'return Array.isArray(window.received)').then((r) => r.value), { what: 'the stranger frame' });
    await inFrame(editor, '#stranger', `parent.postMessage({ qvPlugin: 1, cmd: 'ping', requestId: 's1' }, '*');
      parent.postMessage({ qvPlugin: 1, cmd: 'getComposite', requestId: 's2' }, '*');
      parent.postMessage({ qvPlugin: 1, cmd: 'nothing', requestId: 's3' }, '*');`);
    // The plugin's answer comes after any answer to the messages posted before it.
    const barrier = await inFrame(editor, FRAME('plg_beta'), `${ASK} return await ask({ qvPlugin: 1, cmd: 'ping', requestId: 'after' });`);
    assert.equal(barrier.value.cmd, 'pong');
    assert.deepEqual((await inFrame(editor, '#stranger', 'return received')).value, []);

    // A panel whose frame leaves the page while its message waits is not
    // answered (the web view then gives the message no source at all). A panel
    // of the page's own origin lets the test post as its frame and see what it
    // is sent.
    const { value, error } = await editor.call(`
      quillavent.applyEnvironmentConfig({ plugins: [{ id: 'local', name: 'Local', url: 'about:blank', width: 40, height: 40 }] });
      quillavent.rightSidebar.showPanel('plg_local');
      const frame = document.querySelector('${FRAME('plg_local')}');
      while (frame.contentDocument?.readyState !== 'complete') await new Promise((r) => setTimeout(r, 10));
      const w = frame.contentWindow;
      const heard = [];
      w.postMessage = (m) => heard.push(m.cmd + ':' + m.requestId);
      const post = new w.Function('id', "parent.postMessage({ qvPlugin: 1, cmd: 'ping', requestId: id }, '*')");
      // Handled after every message posted before it.
      const marker = (name) => new Promise((resolve) => {
        addEventListener('message', function on(e) {
          if (e.data?.marker !== name) return;
          removeEventListener('message', on);
          resolve();
        });
        postMessage({ marker: name }, '*');
      });
      const errors = [];
      const logError = console.error;
      console.error = (...a) => errors.push(a.join(' '));
      try {
        post('live');
        await marker('live');
        post('gone');
        quillavent.rightSidebar.showPanel('plg_beta');
        await marker('gone');
      } finally {
        console.error = logError;
      }
      return { heard, errors, connected: frame.isConnected };`);
    assert.equal(error, undefined);
    assert.deepEqual(value, { heard: ['pong:live'], errors: [], connected: false });
  });
});
