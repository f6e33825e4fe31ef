// The host's Open, Save and confirmation dialogs, driven through the real GTK
// dialogs with xdotool.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';

describe('host dialogs', () => {
  let editor;
  let dir;
  const settingsFile = () => path.join(editor.home.env.XDG_DATA_HOME, 'app.quillavent', 'settings.json');
  const remembered = () => (fs.existsSync(settingsFile()) ? JSON.parse(fs.readFileSync(settingsFile(), 'utf8')).filesystem : undefined);

  // Starts a command from the page without waiting for it: poll() answers its
  // result or null at once, wait() waits for it.
  const start = async (command, args) => {
    const id = `r${Math.random().toString(36).slice(2)}`;
    await editor.exec(`const [id, c, a] = arguments; window[id] = null;
      window.__QUILLAVENT__.core.invoke(c, a).then((v) => (window[id] = { value: v }), (e) => (window[id] = { error: e }));`,
      id, command, args);
    const poll = () => editor.exec('return window[arguments[0]]', id);
    return { poll, wait: () => waitFor(poll, { what: `${command} to answer` }) };
  };
  // Focus is given once per dialog: focusing again would move it off the entry.
  const focus = (win) => editor.x('xdotool', 'windowfocus', '--sync', win);
  const keys = (...k) => editor.x('xdotool', 'key', '--clearmodifiers', '--delay', '50', ...k);
  const typePath = (text) => editor.x('xdotool', 'type', '--delay', '10', text);
  // The chooser's completion pop-up can swallow a Return typed right after a
  // path; a user presses it again, and so do we, until the dialog answers.
  const confirmUntilAnswered = async (command) => {
    for (let i = 0; i < 10; ++i) {
      await keys('Return');
      try {
        return await waitFor(command.poll, { timeout: 1500, what: 'the dialog to answer' });
      } catch {}
    }
    return command.wait();
  };
  const dialogWindow = (title) =>
    waitFor(async () => (await editor.x('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`)).trim().split('\n')[0],
      { what: `the "${title}" dialog` });

  before(async () => {
    editor = await Editor.start({ env: { GTK_USE_PORTAL: '0' } });
    dir = path.join(editor.home.dir, 'pictures');
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'first.png'), 'x');
  });
  after(() => editor?.stop());

  test('Open Image answers the chosen file and remembers its folder', async () => {
    const answer = await start('open_files', { imagesOnly: true });
    await focus(await dialogWindow('Open Image'));
    await keys('ctrl+l');
    await typePath(path.join(dir, 'first.png'));
    assert.deepEqual((await confirmUntilAnswered(answer)).value, [{ name: 'first.png', path: path.join(dir, 'first.png') }]);
    assert.equal(remembered().lastOpenDirectory, dir);
    // The picked file joins the file-system scope; its neighbours do not.
    fs.writeFileSync(path.join(dir, 'other.png'), 'y');
    const { value } = await editor.call(`
      const [picked, other] = args;
      const attempt = async (f) => { try { return await f(); } catch (e) { return e; } };
      return [await attempt(() => window.__QUILLAVENT__.fs.readTextFile(picked)),
              await attempt(() => window.__QUILLAVENT__.fs.exists(other))];`,
      path.join(dir, 'first.png'), path.join(dir, 'other.png'));
    assert.deepEqual(value, ['x', `forbidden path: ${path.join(dir, 'other.png')}`]);
  });

  test('a cancelled Open answers [] and remembers nothing new', async () => {
    const before = remembered();
    const answer = await start('open_files', {});
    await focus(await dialogWindow('Open'));
    await keys('Escape');
    assert.deepEqual((await answer.wait()).value, []);
    assert.deepEqual(remembered(), before);
  });

  test('Save answers the typed path and remembers its folder under the given key', async () => {
    const out = path.join(editor.home.dir, 'exports');
    fs.mkdirSync(out);
    const answer = await start('pick_save_path', { defaultName: 'picture.png', directoryKey: 'lastExportDirectory' });
    await focus(await dialogWindow('Save'));
    await keys('ctrl+a');
    await typePath(path.join(out, 'picture.png'));
    assert.equal((await confirmUntilAnswered(answer)).value, path.join(out, 'picture.png'));
    assert.equal(remembered().lastExportDirectory, out);
    assert.equal(remembered().lastSaveDirectory, undefined);
  });

  test('a cancelled Save answers null', async () => {
    const before = remembered();
    const answer = await start('pick_save_path', { defaultName: 'x.jpg' });
    await focus(await dialogWindow('Save'));
    await keys('Escape');
    assert.equal((await answer.wait()).value, null);
    assert.deepEqual(remembered(), before);
  });

  test('confirm_dialog answers OK and Cancel', async () => {
    for (const [key, expected] of [['Return', true], ['Escape', false]]) {
      const answer = await start('confirm_dialog', { title: 'Discard changes', message: 'Close without saving?' });
      await focus(await dialogWindow('Discard changes'));
      await keys(key);
      assert.equal((await answer.wait()).value, expected, key);
    }
  });
});
