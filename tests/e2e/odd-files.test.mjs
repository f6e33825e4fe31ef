// The real editor meeting things that are no plain file where a file belongs,
// and text that cannot be what it claims: a save onto a pipe, a settings file
// that is a pipe, plugin names that would show as something else, and a path
// with half a UTF-16 pair.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appDataDir, Editor, freshHome } from './lib/editor.mjs';

function writePlugin(pluginsDir, folder, name) {
  const dir = path.join(pluginsDir, folder);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'index.html'), '<p>page</p>');
  fs.writeFileSync(path.join(dir, 'icon.svg'), '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>');
  fs.writeFileSync(path.join(dir, 'plugin.json'),
    JSON.stringify({ id: folder, name, version: '1.0.0', entry: 'index.html', icon: 'icon.svg', width: 200, height: 120 }));
}

const isPipe = (file) => fs.lstatSync(file).isFIFO();

describe('odd files and odd text', () => {
  let editor;
  let home;
  let settings;
  before(async () => {
    home = freshHome();
    settings = path.join(appDataDir(home), 'settings.json');
    fs.mkdirSync(path.dirname(settings), { recursive: true });
    execFileSync('mkfifo', [settings]);
    const pluginsDir = path.join(appDataDir(home), 'plugins');
    writePlugin(pluginsDir, 'plain', 'Plain');
    writePlugin(pluginsDir, 'reversed', 'Notes \u202Etxt.exe');
    writePlugin(pluginsDir, 'coloured', '\u001b[31mRed');
    editor = await Editor.start({ home });
    await editor.waitForInterface();
  });
  after(() => editor?.stop());

  test('a settings file that is a named pipe is kept aside, the user is told once, and settings are kept again', async () => {
    const kept = `${settings}.corrupt`;
    const toasts = await editor.exec(`return [...document.querySelectorAll('.qv-toast')].map((t) => t.textContent)`);
    assert.deepEqual(toasts, [`Settings could not be read and were reset to their defaults. The old file was kept as ${kept}.`]);
    assert.ok(isPipe(kept));
    await editor.exec('return quillavent.saveSetting("theme", 1)');
    assert.equal(JSON.parse(fs.readFileSync(settings, 'utf8')).theme, 1);
  });

  test('a save onto a named pipe, or a link to one, is an error and leaves the pipe a pipe', async () => {
    const pipe = path.join(home.dir, 'pipe');
    const link = path.join(home.dir, 'pipe-link');
    execFileSync('mkfifo', [pipe]);
    fs.symlinkSync(pipe, link);
    for (const target of [pipe, link]) {
      const answer = await editor.call(`try {
          await window.__QUILLAVENT__.core.invoke('save_file', new Uint8Array([1, 2, 3]), { headers: { 'X-Quillavent-Path': encodeURIComponent(args[0]) } });
          return 'saved';
        } catch (e) { return String(e); }`, target);
      assert.deepEqual(answer, { value: 'not a regular file (a named pipe)' }, target);
    }
    assert.ok(isPipe(pipe));
    assert.ok(fs.lstatSync(link).isSymbolicLink());
    assert.deepEqual(fs.readdirSync(home.dir).filter((n) => n.startsWith('.pipe')), [], 'no temporary file is left');
  });

  test('plugins whose names hold control or bidirectional characters are refused and named with them escaped', async () => {
    const panels = await editor.exec(`return [...document.querySelectorAll('.qv-strip-button')].map((b) => b.dataset.panelId).filter((id) => id.startsWith('plg_'))`);
    assert.deepEqual(panels, ['plg_plain']);
    for (const line of [
      'Quillavent: skipping plugin folder reversed: manifest.name "Notes \\u{202e}txt.exe" holds the control character U+202E',
      'Quillavent: skipping plugin folder coloured: manifest.name "\\u{1b}[31mRed" holds the control character U+001B',
    ]) assert.ok(editor.stderr.includes(`${line}\n`), `${line}\n${editor.stderr}`);
  });

  test('a path holding half of a UTF-16 pair is answered with what is wrong with it', async () => {
    assert.deepEqual(await editor.invoke('read_file_bytes', { path: '/tmp/a\ud800b.png' }), {
      error: 'invalid args `path` for command `read_file_bytes`: the text holds a lone surrogate \\ud800, half of a UTF-16 pair, which is no Unicode character',
    });
  });
});
