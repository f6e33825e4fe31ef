// Start-up, close requests and exit, against the real executable.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { describe, test } from 'node:test';
import { Editor, binary, freshHome, root, waitFor } from './lib/editor.mjs';

const closeRequest = path.join(root, 'tests/e2e/tools/close-request.py');

describe('the application lifecycle', () => {
  test('a close request keeps the window and sends one quit request each time', async () => {
    const editor = await Editor.start();
    try {
      // The page answers a quit request with its exit flow, which would end the
      // program here; this test watches the host's side alone.
      await waitFor(() => editor.exec(`return typeof window.quillavent?._quillaventNativeQuitUnlisten === 'function'`),
        { what: "the page's quit listener" });
      await editor.exec('quillavent._quillaventNativeQuitUnlisten()');
      const id = await editor.xWindowId();
      // A request before anyone listens is cancelled all the same.
      await editor.x(closeRequest, id);
      await editor.call(`window.__quits = 0;
        await window.__QUILLAVENT__.event.listen('quillavent:quit-requested', (e) => {
          window.__quits += 1; window.__quitPayload = e.payload; });`);
      await editor.x(closeRequest, id);
      await editor.x(closeRequest, id);
      await waitFor(async () => (await editor.exec('return __quits')) === 2, { what: 'two quit requests' });
      assert.deepEqual(await editor.exec('return __quitPayload'), {});
      assert.equal((await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Quillavent$')).trim(), id);
      assert.equal(editor.process.exitCode, null);
      assert.equal(await editor.exec('return __quits'), 2);
    } finally {
      await editor.stop();
    }
  });

  test('a page whose script never yields still lets the window close: the host asks, and quits on yes', async () => {
    const editor = await Editor.start();
    try {
      await editor.waitForInterface();
      const id = await editor.xWindowId();
      const question = () => editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Quit Quillavent\\?$')
        .then((out) => out.trim().split('\n')[0], () => '');
      const answer = async (key) => {
        const dialog = await waitFor(question, { timeout: 10000, what: 'the host\u2019s question' });
        await editor.x('xdotool', 'windowfocus', '--sync', dialog);
        await editor.x('xdotool', 'key', '--clearmodifiers', key);
      };
      // The page's script stops yielding when the close request reaches it.
      await waitFor(() => editor.exec(`return typeof window.quillavent?._quillaventNativeQuitUnlisten === 'function'`),
        { what: "the page's quit listener" });
      await editor.call(`quillavent._quillaventNativeQuitUnlisten();
        await window.__QUILLAVENT__.event.listen('quillavent:quit-requested', () => { for (;;) {} });`);
      // Unanswered, the close request turns into the host's question; waiting keeps the editor.
      await editor.x(closeRequest, id);
      await answer('Escape');
      await waitFor(async () => !(await question()), { what: 'the question to close' });
      assert.equal(editor.process.exitCode, null);
      // Asked again, long after the page stopped answering: the question comes at once, and yes quits.
      await editor.x(closeRequest, id);
      const asked = Date.now();
      await answer('Return');
      const ended = await Promise.race([editor.exited, new Promise((resolve) => setTimeout(() => resolve('still running'), 10000 - (Date.now() - asked)))]);
      assert.deepEqual(ended, { code: 0, signal: null });
    } finally {
      await editor.stop();
    }
  });

  test('quillavent_exit_app ends the process with status 0', async () => {
    const editor = await Editor.start();
    try {
      editor.invoke('quillavent_exit_app').catch(() => {});
      const { code, signal } = await editor.exited;
      assert.equal(signal, null);
      assert.equal(code, 0);
    } finally {
      await editor.stop();
    }
  });

  test('a failure to build the application aborts before any window', async () => {
    const home = freshHome();
    const env = { ...process.env, ...home.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const { code, signal } = await new Promise((resolve) => child.on('exit', (c, s) => resolve({ code: c, signal: s })));
    assert.equal(code, null);
    assert.equal(signal, 'SIGABRT');
    assert.match(stderr, /^error while building Quillavent: cannot open the display$/m);
  });
});
