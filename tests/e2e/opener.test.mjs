// Links and messages that leave the page: the URL opener and the message box.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Editor, freshHome, waitFor } from './lib/editor.mjs';

describe('the URL opener and the message box', () => {
  let editor;
  let opened;
  before(async () => {
    // A stand-in for the system browser: the desktop's default handler for web
    // links, which writes each address it is given to a file.
    const home = freshHome();
    opened = path.join(home.dir, 'opened.txt');
    const handler = path.join(home.dir, 'browser.sh');
    fs.writeFileSync(handler, `#!/bin/sh\necho "$1" >> '${opened}'\n`, { mode: 0o755 });
    const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
    fs.mkdirSync(apps, { recursive: true });
    fs.writeFileSync(path.join(apps, 'qv-test-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${handler} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
    fs.writeFileSync(path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
      '[Default Applications]\nx-scheme-handler/https=qv-test-browser.desktop\nx-scheme-handler/http=qv-test-browser.desktop\n');
    editor = await Editor.start({ home });
  });
  after(() => editor?.stop());

  test('a _blank link to a web address opens in the system handler; others navigate', async () => {
    await editor.exec(`
      const a = document.createElement('a');
      a.href = 'https://example.org/page'; a.target = '_blank'; a.id = 'ext'; a.textContent = 'x';
      const b = document.createElement('a');
      b.href = '#same-page'; b.id = 'internal'; b.textContent = 'y';
      document.body.append(a, b);
      document.getElementById('ext').click();
      document.getElementById('internal').click();`);
    await waitFor(() => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8').includes('https://example.org/page'), {
      what: 'the handler to receive the link',
    });
    assert.equal(await editor.exec('return location.hash'), '#same-page');
    assert.match(await editor.exec('return location.href'), /^quillavent:\/\/localhost\/index\.html/);
  });

  test('the opener refuses targets outside its rule', async () => {
    const { value } = await editor.call(`
      const out = [];
      for (const t of ['file:///etc/passwd', 'javascript:alert(1)', 'https://', 'https://-x']) {
        try { await window.__QUILLAVENT__.shell.open(t); out.push('opened'); } catch (e) { out.push(String(e)); }
      }
      return out;`);
    for (const answer of value) assert.match(answer, /^the URL opener only opens mailto:, tel:, http:\/\/ and https:\/\/ targets/);
  });

  // The front end turns alert into a toast at start-up; the shell's message box
  // behind the dialog interface is what alert falls back to without it.
  test('the dialog interface shows a native message box', async () => {
    const main = await editor.xWindowId();
    const visible = async () =>
      (await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Quillavent$')).trim().split('\n');
    await editor.exec(`window.__box = window.__QUILLAVENT__.dialog.message('Saved the picture');`);
    const box = await waitFor(async () => (await visible()).find((w) => w !== main), { what: 'the message box' });
    await editor.x('xdotool', 'windowfocus', '--sync', box);
    await editor.x('xdotool', 'key', 'Return');
    await waitFor(async () => !(await visible()).includes(box), { what: 'the message box to close' });
    assert.equal(await editor.call('return await window.__box').then((r) => r.value), true);
  });
});
