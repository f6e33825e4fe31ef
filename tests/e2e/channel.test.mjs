// The command channel, the file commands, host events and the capability, as
// the page sees them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';

const refusal = (op) => `plugin:${op} not allowed: the access-control list does not allow this operation`;

describe('the command channel', () => {
  let editor;
  let dir;
  before(async () => {
    editor = await Editor.start();
    dir = path.join(editor.home.dir, 'files');
    fs.mkdirSync(dir);
  });
  after(() => editor?.stop());

  test('answers the small commands and refuses unknown names byte for byte', async () => {
    assert.deepEqual(await editor.invoke('get_app_version'), { value: '0.9.7' });
    assert.deepEqual(await editor.invoke('get_app_version', { any: 1 }), {
      value: '0.9.7',
    });
    assert.deepEqual(await editor.invoke('take_pending_open_files'), { value: [] });
    assert.deepEqual(await editor.invoke('Get_App_Version'), { error: 'Command Get_App_Version not found' });
  });

  test('binds arguments with the exact error texts', async () => {
    const cases = [
      ['read_file_raw', {}, 'invalid args `path` for command `read_file_raw`: command read_file_raw missing required key path'],
      ['read_file_bytes', { path: 3 }, 'invalid args `path` for command `read_file_bytes`: invalid type: integer `3`, expected a string'],
      ['read_file_base64', { path: null }, 'invalid args `path` for command `read_file_base64`: invalid type: null, expected a string'],
      ['quillavent_emit_menu_action', {}, 'invalid args `payload` for command `quillavent_emit_menu_action`: command quillavent_emit_menu_action missing required key payload'],
    ];
    for (const [command, args, error] of cases) assert.deepEqual(await editor.invoke(command, args), { error }, command);
    const { value } = await editor.call(`
      const invoke = window.__QUILLAVENT__.core.invoke;
      const out = [];
      for (const c of ['read_file_raw', 'read_file_bytes']) {
        try { await invoke(c, new Uint8Array([1, 2])); out.push('resolved'); } catch (e) { out.push(e); }
      }
      try { await invoke('save_file', { path: '/tmp/x' }, { headers: { 'X-Quillavent-Path': '%2Ftmp%2Fx' } }); }
      catch (e) { out.push(e); }
      try { await invoke('save_file', { path: '/tmp/x' }); } catch (e) { out.push(e); }
      return out;`);
    assert.deepEqual(value, [
      'invalid args `path` for command `read_file_raw`: command read_file_raw expected a value for key path but the IPC call used a bytes payload',
      'invalid args `path` for command `read_file_bytes`: command read_file_bytes expected a value for key path but the IPC call used a bytes payload',
      'save_file expects a binary invoke body (Uint8Array), not a JSON payload',
      'missing X-Quillavent-Path header',
    ]);
  });

  test('save_file writes through the percent-encoded header and reads back three ways', async () => {
    const target = path.join(dir, 'a b é.bin');
    const bytes = [0, 1, 2, 250, 255];
    const { value } = await editor.call(`
      const [target, bytes] = args;
      const { invoke } = window.__QUILLAVENT__.core;
      await invoke('save_file', new Uint8Array(bytes), { headers: { 'X-Quillavent-Path': encodeURIComponent(target) } });
      const raw = await invoke('read_file_raw', { path: target });
      return { raw: Array.from(raw), isBytes: raw instanceof Uint8Array,
               list: await invoke('read_file_bytes', { path: target }),
               b64: await invoke('read_file_base64', { path: target }) };`, target, bytes);
    assert.deepEqual(value, { raw: bytes, isBytes: true, list: bytes, b64: 'AAEC+v8=' });
    assert.deepEqual([...fs.readFileSync(target)], bytes);
  });

  test('reads answer the system error texts and empty files answer empty', async () => {
    fs.writeFileSync(path.join(dir, 'empty'), '');
    const empty = path.join(dir, 'empty');
    assert.deepEqual(await editor.invoke('read_file_raw', { path: empty }), { value: { bytes: [] } });
    assert.deepEqual(await editor.invoke('read_file_bytes', { path: empty }), { value: [] });
    assert.deepEqual(await editor.invoke('read_file_base64', { path: empty }), { value: '' });
    assert.deepEqual(await editor.invoke('read_file_raw', { path: dir }), { error: 'Is a directory (os error 21)' });
    assert.deepEqual(await editor.invoke('read_file_raw', { path: path.join(dir, 'missing') }), {
      error: 'No such file or directory (os error 2)',
    });
  });

  test('a failed save leaves the existing file untouched', async (t) => {
    // The old file sits on a small full disk, in a folder that refuses the
    // temporary file a save writes first: writing in place instead would cut
    // the old file short. Root passes permission checks, so for root the
    // folder is made immutable; for anyone else, read-only.
    const disk = path.join(dir, 'disk');
    fs.mkdirSync(disk);
    let mounted = false;
    try {
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', disk], { stdio: 'ignore' });
      mounted = true;
    } catch {
      // Without mounting, the folder's refusal alone is tested.
    }
    const folder = path.join(disk, 'locked');
    fs.mkdirSync(folder);
    const kept = path.join(folder, 'kept.png');
    const old = Buffer.from(Array.from({ length: 6000 }, (_, i) => i % 251));
    fs.writeFileSync(kept, old);
    let unlock = null;
    try {
      execFileSync('chattr', ['+i', folder], { stdio: 'ignore' });
      unlock = () => execFileSync('chattr', ['-i', folder]);
    } catch {
      if (process.getuid() !== 0) {
        fs.chmodSync(folder, 0o555);
        unlock = () => fs.chmodSync(folder, 0o755);
      }
    }
    try {
      if (!unlock) {
        t.skip('root without chattr cannot make a folder refuse new files');
        return;
      }
      if (mounted) {
        const filler = fs.openSync(path.join(disk, 'filler'), 'w');
        try {
          for (const block = Buffer.alloc(4096, 1); ;) fs.writeSync(filler, block);
        } catch (err) {
          assert.equal(err.code, 'ENOSPC');
        } finally {
          fs.closeSync(filler);
        }
      }
      const { value } = await editor.call(`
        const [target] = args;
        try {
          await window.__QUILLAVENT__.core.invoke('save_file', new Uint8Array(64 * 1024).fill(7),
            { headers: { 'X-Quillavent-Path': encodeURIComponent(target) } });
          return 'saved';
        } catch (e) { return e; }`, kept);
      const why = process.getuid() === 0 ? 'Operation not permitted (os error 1)' : 'Permission denied (os error 13)';
      assert.equal(value, `cannot save ${kept}: its folder ${folder} refuses the temporary file a save writes first (${why}); the file was left as it was`);
      assert.ok(fs.readFileSync(kept).equals(old), 'the old file is byte for byte as it was');
      assert.deepEqual(fs.readdirSync(folder), ['kept.png']);
    } finally {
      unlock?.();
      if (mounted) execFileSync('umount', [disk]);
    }
  });

  test('a host event reaches every listener until they unlisten', async () => {
    const { value } = await editor.call(`
      const { event, core } = window.__QUILLAVENT__;
      const seen = [];
      const until = (n) => new Promise((r) => { const t = setInterval(() => { if (seen.length >= n) { clearInterval(t); r(); } }, 5); });
      const offA = await event.listen('quillavent:menu-action', (e) => seen.push(['a', e.payload]));
      const offB = await event.listen('quillavent:menu-action', (e) => seen.push(['b', e.payload]));
      await core.invoke('quillavent_emit_menu_action', { payload: { path: [1, 18] } });
      await until(2);
      offA(); offB();
      // A listener that stays tells when the next event has been delivered.
      await event.listen('quillavent:menu-action', (e) => seen.push(['c', e.payload]));
      await core.invoke('quillavent_emit_menu_action', { payload: { path: [2] } });
      await until(3);
      return seen;`);
    assert.deepEqual(value, [['a', { path: [1, 18] }], ['b', { path: [1, 18] }], ['c', { path: [2] }]]);
  });

  test('granted shell operations proceed and the rest are refused', async () => {
    const { value } = await editor.call(`
      const b = window.__QUILLAVENT__;
      const attempt = async (f) => { try { return { ok: await f() }; } catch (e) { return { err: e }; } };
      await b.clipboardManager.writeText('copied text');
      return {
        text: await attempt(() => b.clipboardManager.readText()),
        name: await attempt(() => b.app.getName()),
        maximized: await attempt(() => b.window.isMaximized()),
        clear: await attempt(() => b.clipboardManager.clear()),
        html: await attempt(() => b.clipboardManager.writeHtml('<b>x</b>')),
        resize: await attempt(() => b.window.setSize({ width: 100, height: 100 })),
        write: await attempt(() => b.fs.writeTextFile('/tmp/qv-x', 'x')),
        confirm: await attempt(() => window.confirm('Really?')),
      };`);
    assert.deepEqual(value.text, { ok: 'copied text' });
    assert.deepEqual(value.name, { ok: 'Quillavent' });
    assert.deepEqual(value.maximized, { ok: false });
    assert.deepEqual(value.clear, { err: refusal('clipboard|clear') });
    assert.deepEqual(value.html, { err: refusal('clipboard|write_html') });
    assert.deepEqual(value.resize, { err: refusal('window|set_size') });
    assert.deepEqual(value.write, { err: refusal('fs|write_text_file') });
    assert.deepEqual(value.confirm, { err: refusal('dialog|confirm') });
  });

  test('the settings store keeps its values in settings.json', async () => {
    const { value } = await editor.call(`
      const store = await window.__QUILLAVENT__.store.load('settings.json');
      await store.set('theme', 3);
      await store.set('language', 'de');
      await store.delete('language');
      const escape = await window.__QUILLAVENT__.store.load('../outside.json').then(() => 'loaded', (e) => e);
      return { theme: await store.get('theme'), has: await store.has('language'), keys: await store.keys(),
               missing: await store.get('nothing'), escape };`);
    assert.deepEqual(value, { theme: 3, has: false, keys: ['theme'], missing: null, escape: 'invalid store path: ../outside.json' });
    const file = path.join(editor.home.env.XDG_DATA_HOME, 'app.quillavent', 'settings.json');
    assert.deepEqual(JSON.parse(fs.readFileSync(file, 'utf8')), { theme: 3 });
  });

  test('the clipboard carries RGBA images', async () => {
    const { value } = await editor.call(`
      const rgba = new Uint8Array([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 255]);
      await window.__QUILLAVENT__.clipboardManager.writeImage({ width: 2, height: 2, rgba });
      const back = await window.__QUILLAVENT__.clipboardManager.readImage();
      return { width: back.width, height: back.height, rgba: Array.from(back.rgba) };`);
    assert.deepEqual(value, { width: 2, height: 2, rgba: [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 255] });
  });

  test('whole-file reads reach the font folder and nothing else', async () => {
    const fonts = path.join(editor.home.env.XDG_DATA_HOME, 'fonts');
    fs.mkdirSync(path.join(fonts, 'sub'), { recursive: true });
    fs.writeFileSync(path.join(fonts, 'sub', 'face.ttf'), 'font bytes');
    const secret = path.join(dir, 'secret.txt');
    fs.writeFileSync(secret, 'no');
    const { value } = await editor.call(`
      const [inside, outside, escape, folder] = args;
      const { fs } = window.__QUILLAVENT__;
      const attempt = async (f) => { try { const v = await f(); return { ok: v instanceof Uint8Array ? new TextDecoder().decode(v) : v }; } catch (e) { return { err: e }; } };
      return [await attempt(() => fs.readFile(inside)), await attempt(() => fs.readFile(outside)),
              await attempt(() => fs.readFile(escape)), await attempt(() => fs.readTextFile(inside)),
              await attempt(() => fs.readDir(folder)), await attempt(() => fs.exists(outside))];`,
      path.join(fonts, 'sub', 'face.ttf'), secret, path.join(fonts, '..', '..', 'files', 'secret.txt'), dir);
    assert.deepEqual(value[0], { ok: 'font bytes' });
    assert.deepEqual(value[1], { err: `forbidden path: ${secret}` });
    assert.match(value[2].err, /^forbidden path: /);
    // Only the whole-file read carries the font-folder scope.
    assert.match(value[3].err, /^forbidden path: /);
    assert.deepEqual(value[4], { err: `forbidden path: ${dir}` });
    assert.deepEqual(value[5], { err: `forbidden path: ${secret}` });
  });

  test('a sandboxed frame cannot reach host commands', async () => {
    const { value } = await editor.call(`
      const frame = document.createElement('iframe');
      frame.sandbox = 'allow-scripts';
      frame.srcdoc = \`<script>
        fetch('qv-ipc://localhost/get_app_version', { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } })
          .then(async (r) => parent.postMessage({ status: r.status, text: await r.text(),
                                                  bridge: typeof window.__QUILLAVENT__ }, '*'),
                (e) => parent.postMessage({ failed: String(e), bridge: typeof window.__QUILLAVENT__ }, '*'));
      <\\/script>\`;
      const answer = new Promise((r) => addEventListener('message', (e) => r(e.data), { once: true }));
      document.body.append(frame);
      const v = await answer;
      frame.remove();
      return v;`);
    assert.equal(value.bridge, 'undefined');
    assert.equal(value.status, 400);
    assert.match(value.text, /refused: the caller is not the application's own content/);
  });
});
