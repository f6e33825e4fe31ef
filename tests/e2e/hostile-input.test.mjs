// The real editor against input that used to kill or freeze it: plugin folders
// and read targets that are no regular file, malformed calls of the shell's
// services, a settings file that cannot be read, and a web process that dies.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { appDataDir, Editor, freshHome, root, waitFor } from './lib/editor.mjs';
import { decodePng } from './lib/png.mjs';

const closeRequest = path.join(root, 'tests/e2e/tools/close-request.py');

function writePlugin(pluginsDir, folder, manifest, files = {}) {
  const dir = path.join(pluginsDir, folder);
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, content] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), content);
  if (manifest !== null) fs.writeFileSync(path.join(dir, 'plugin.json'), typeof manifest === 'string' ? manifest : JSON.stringify(manifest));
  return dir;
}

const manifest = (id, name, fields) => ({ id, name, version: '1.0.0', entry: 'index.html', icon: 'icon.svg', width: 200, height: 120, ...fields });
const page = { 'index.html': '<p>page</p>', 'icon.svg': '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>' };

// The editor's own web process, one of its children.
function webProcessOf(pid) {
  const children = fs.readdirSync(`/proc/${pid}/task`)
    .flatMap((task) => fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean));
  return children.map(Number).find((child) => {
    try {
      return fs.readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
}

describe('hostile input at the host', () => {
  test('plugin folders and read targets that are no regular file leave start-up and the channel answering', async () => {
    const home = freshHome();
    const pluginsDir = path.join(appDataDir(home), 'plugins');
    const fifoDir = writePlugin(pluginsDir, 'fifo', null, page);
    execFileSync('mkfifo', [path.join(fifoDir, 'plugin.json')]);
    const zeroDir = writePlugin(pluginsDir, 'zero', null, page);
    fs.symlinkSync('/dev/zero', path.join(zeroDir, 'plugin.json'));
    writePlugin(pluginsDir, 'nul', manifest('nul', 'Nul', { entry: 'index.html\u0000.png' }), page);
    // A 300 MB page, sparse on disk.
    const hugeDir = writePlugin(pluginsDir, 'huge', manifest('huge', 'Huge'), page);
    fs.truncateSync(path.join(hugeDir, 'index.html'), 300 * 1024 * 1024);
    // Named like the built-in Layers panel's locale key.
    writePlugin(pluginsDir, 'poser', manifest('poser', 'panels.layers'), page);
    const pipe = path.join(home.dir, 'pipe');
    execFileSync('mkfifo', [pipe]);

    const editor = await Editor.start({ home });
    try {
      await editor.waitForInterface();
      const skipped = (folder, why) => `Quillavent: skipping plugin folder ${folder}: ${why}`;
      for (const line of [
        skipped('fifo', `failed to read ${path.join(fifoDir, 'plugin.json')}: not a regular file (a named pipe)`),
        skipped('zero', `failed to read ${path.join(zeroDir, 'plugin.json')}: not a regular file (a character device)`),
        skipped('nul', 'unsafe relative path: "index.html\\u{0}.png" holds a control character'),
      ]) assert.ok(editor.stderr.includes(`${line}\n`), `${line}\n${editor.stderr}`);

      // The huge plugin is listed, its page refused with the limit named.
      const hugePage = fs.realpathSync(path.join(hugeDir, 'index.html'));
      assert.deepEqual(await editor.invoke('read_plugin_file', { path: hugePage }),
        { error: 'file too large: 314572800 bytes, more than the 16 MiB allowed for a plugin file' });
      assert.equal(await editor.exec(`return document.querySelector('.qv-panel[data-panel-id="plg_huge"] iframe')?.hasAttribute('srcdoc')`), false);

      // A plugin's name stands as written wherever it is shown.
      const shown = await editor.exec(`
        return { strip: document.querySelector('.qv-strip-button[data-panel-id="plg_poser"]')?.title,
                 tab: [...document.querySelectorAll('.qv-panel-group[data-column="5"] .qv-panel-tab')].map((t) => t.textContent),
                 layers: document.querySelector('.qv-strip-button[data-panel-id="2"]')?.title };`);
      assert.equal(shown.strip, 'panels.layers');
      assert.ok(shown.tab.includes('panels.layers'), shown.tab.join());
      assert.equal(shown.layers, 'Layers');
      await editor.click('.qv-topbar-button[data-menu-index="7"]');
      await waitFor(() => editor.exec('return quillavent.overlayManager.popups.length === 1'), { what: 'the Window menu' });
      const labels = await editor.exec(`return [...quillavent.overlayManager.popups[0].widget.el.querySelectorAll(':scope > .qv-menu-row .qv-menu-label')].map((l) => l.textContent)`);
      assert.equal(labels.filter((l) => l === 'Layers').length, 1, labels.join());
      assert.equal(labels.at(-1), 'panels.layers');

      // Reads of a FIFO and of an endless device answer at once.
      for (const [target, error] of [[pipe, 'not a regular file (a named pipe)'], ['/dev/zero', 'not a regular file (a character device)']])
        for (const command of ['read_file_raw', 'read_file_bytes', 'read_file_base64'])
          assert.deepEqual(await editor.invoke(command, { path: target }), { error }, `${command} ${target}`);

      // The calls that used to end the editor answer an error text each.
      const arg = (op, key, reason) => `invalid args \`${key}\` for command \`plugin:${op}\`: ${reason}`;
      const calls = [
        ['clipboard|write_image', { width: 'x', height: 1, rgba: [0, 0, 0, 0] },
          arg('clipboard|write_image', 'width', 'invalid type: string "x", expected an image side of 1 to 536870911 pixels')],
        ['clipboard|write_image', { width: 1, height: 1, rgba: ['1', 0, 0, 0] },
          arg('clipboard|write_image', 'rgba', 'invalid type: string "1" at index 0, expected a byte (0 to 255)')],
        ['image|new', { width: 1, height: 1, rgba: [0, 'a', 0, 0] }, arg('image|new', 'rgba', 'invalid type: string "a" at index 1, expected a byte (0 to 255)')],
        ['image|size', { rid: 'abc' }, arg('image|size', 'rid', 'invalid type: string "abc", expected a handle (0 to 2147483647)')],
        ['dialog|open', { options: { multiple: 'yes' } }, arg('dialog|open', 'options.multiple', 'invalid type: string "yes", expected a boolean')],
        ['window|monitor_from_point', { x: 'a', y: 0 }, arg('window|monitor_from_point', 'x', 'invalid type: string "a", expected a number from -2147483648 to 2147483647')],
      ];
      for (const [op, args, error] of calls) assert.deepEqual(await editor.invoke(`plugin:${op}`, args), { error }, op);
      assert.deepEqual(await editor.invoke('get_app_version'), { value: '0.9.7' });
      assert.equal(editor.process.exitCode, null);
    } finally {
      await editor.stop();
    }
  });

  test('a settings file that cannot be read is kept beside the new one, and the user is told once', async () => {
    const home = freshHome();
    const settings = path.join(appDataDir(home), 'settings.json');
    fs.mkdirSync(path.dirname(settings), { recursive: true });
    const broken = '{"theme": 2, "recentFiles": ["/pictures/a.png"';
    fs.writeFileSync(settings, broken);
    const notice = `Settings could not be read and were reset to their defaults. The old file was kept as ${settings}.corrupt.`;
    const toasts = (editor) => editor.exec(`return [...document.querySelectorAll('.qv-toast')].map((t) => t.textContent)`);

    let editor = await Editor.start({ home });
    try {
      await editor.waitForInterface();
      assert.deepEqual(await toasts(editor), [notice]);
      assert.equal(fs.readFileSync(`${settings}.corrupt`, 'utf8'), broken);
      assert.equal(fs.existsSync(settings), false, 'nothing is written until a setting changes');
      await editor.exec('return quillavent.saveSetting("theme", 1)');
      await waitFor(() => fs.existsSync(settings), { what: 'the new settings file' });
    } finally {
      await editor.stop({ keepHome: true });
    }
    editor = await Editor.start({ home });
    try {
      await editor.waitForInterface();
      assert.deepEqual(JSON.parse(fs.readFileSync(settings, 'utf8')), { theme: 1 });
      assert.equal(fs.readFileSync(`${settings}.corrupt`, 'utf8'), broken);
      assert.deepEqual(await toasts(editor), []);
    } finally {
      await editor.stop();
    }
  });

  // Kills the editor's web process, then waits for the host's line about it.
  async function killWebProcess(editor, line) {
    const pid = await waitFor(() => webProcessOf(editor.process.pid), { what: 'the web process' });
    process.kill(pid, 'SIGKILL');
    await waitFor(() => editor.stderr.includes(line), { what: line });
  }

  // A close request, as the window manager sends it, must end the editor with status 0 within seconds.
  async function closeEndsTheEditor(editor, window) {
    await editor.x(closeRequest, window);
    const ended = await Promise.race([editor.exited, new Promise((resolve) => setTimeout(() => resolve('hung'), 5000))]);
    assert.deepEqual(ended, { code: 0, signal: null });
  }

  // The window as the X server has it, whatever draws it.
  const windowPixels = (editor, window) =>
    decodePng(execFileSync('import', ['-window', window, 'png24:-'], { env: editor.env, maxBuffer: 1 << 26 }));

  test('after the web process dies the page comes back once, tells what was lost and reopens the files; then the window says the editor stopped, and a close ends it', async () => {
    const home = freshHome();
    const kept = path.join(home.dir, 'kept.png');
    execFileSync('convert', ['-size', '16x16', 'xc:white', kept]);
    const editor = await Editor.start({ home, args: [kept] });
    try {
      await editor.waitForInterface();
      const window = await editor.xWindowId();
      // One document from a file, one from bytes (as a paste or an embedder gives them).
      await editor.call(`await quillavent.fileLoader.openBytes(Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0)), { name: 'pasted.png' });`,
        fs.readFileSync(kept).toString('base64'));
      await waitFor(async () => (await editor.exec('return quillavent.documents.length')) === 2, { what: 'both documents' });
      await killWebProcess(editor, "Quillavent: the page's web process crashed; reloading the page\n");
      // The automation session ended with the old page; a new one sees the new page.
      await editor.newSession();
      await editor.waitForInterface();
      await waitFor(async () => (await editor.exec('return quillavent.documents.map((d) => d.filePath).join()')) === kept,
        { what: 'the file to open again' });
      assert.deepEqual(await editor.exec(`return [...document.querySelectorAll('.qv-toast')].map((t) => t.textContent)`), [
        'The editor stopped working and was restarted. Documents lost: pasted.png. Reopened from their files, without unsaved changes: kept.png.',
      ]);
      const before = windowPixels(editor, window);
      // Dying again straight away is not reloaded: the window says so in place of the page.
      await killWebProcess(editor, "Quillavent: the page's web process crashed again; the page is not reloaded\n");
      assert.equal(editor.process.exitCode, null);
      await waitFor(() => {
        const shown = windowPixels(editor, window);
        let light = 0;
        let dark = 0;
        for (let y = 0; y < shown.height; y += 2)
          for (let x = 0; x < shown.width; x += 2) {
            const [r, g, b] = shown.pixel(x, y);
            if (Math.min(r, g, b) > 200) light++;
            else if (Math.max(r, g, b) < 110) dark++;
          }
        // A light panel with a few lines of dark text, where the page was.
        const all = (shown.width / 2) * (shown.height / 2);
        return light > all * 0.9 && dark > 100 && shown.pixel(10, 10).join() !== before.pixel(10, 10).join();
      }, { what: 'the window to say the editor stopped' });
      await closeEndsTheEditor(editor, window);
    } finally {
      await editor.stop();
    }
  });

  test('a close request right after the web process is killed ends the editor with status 0', async () => {
    const editor = await Editor.start();
    try {
      await editor.waitForInterface();
      const window = await editor.xWindowId();
      await killWebProcess(editor, "Quillavent: the page's web process crashed");
      // Whether the reloaded page is up yet or not, the close goes through.
      await closeEndsTheEditor(editor, window);
    } finally {
      await editor.stop();
    }
  });
});
