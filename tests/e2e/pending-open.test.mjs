// Files named on the command line reach the page through the pending queue,
// which the page drains as it starts and opens in order.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { Editor, freshHome, waitFor } from './lib/editor.mjs';

test('only existing regular files from the command line are queued, in order, once', async () => {
  const home = freshHome();
  const dir = path.join(home.dir, 'files');
  fs.mkdirSync(path.join(dir, 'folder'), { recursive: true });
  execFileSync('convert', ['-size', '3x2', 'xc:#c04020', path.join(dir, 'a.png')]);
  execFileSync('convert', ['-size', '2x3', 'xc:#2040c0', path.join(dir, '-dash.png')]);
  fs.symlinkSync(path.join(dir, 'a.png'), path.join(dir, 'link.png'));
  fs.symlinkSync(path.join(dir, 'gone.png'), path.join(dir, 'broken.png'));
  const args = ['-v', 'a.png', 'folder', 'a.png', 'link.png', 'broken.png', '-dash.png', './-dash.png', '--', 'missing'];
  const editor = await Editor.start({ args, cwd: dir, home });
  try {
    await editor.waitForInterface();
    // Each path as the page took it, once its opens are done; a path that
    // should not have been queued would fail to open and say so.
    const opened = () =>
      editor.exec(`const app = window.quillavent;
        return app.openVeil.visible ? null : {
          documents: app.documents.map((d) => [d.filePath, d.width, d.height]),
          notices: [...document.querySelectorAll('.qv-toast')].map((t) => t.textContent),
        };`);
    await waitFor(async () => (await opened())?.documents.length >= 4, { what: 'the queued files to open' });
    assert.deepEqual(await opened(), {
      documents: [['a.png', 3, 2], ['a.png', 3, 2], ['link.png', 3, 2], ['./-dash.png', 2, 3]],
      notices: [],
    });
    assert.deepEqual(await editor.invoke('take_pending_open_files'), { value: [] });
    // Relative paths resolve against the editor's working folder.
    assert.deepEqual(await editor.invoke('read_file_base64', { path: 'link.png' }), {
      value: fs.readFileSync(path.join(dir, 'a.png')).toString('base64'),
    });
  } finally {
    await editor.stop();
  }
});
