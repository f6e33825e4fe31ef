// Files named on the command line reach the page through the pending queue.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { Editor, freshHome } from './lib/editor.mjs';

test('only existing regular files from the command line are queued, in order, once', async () => {
  const home = freshHome();
  const dir = path.join(home.dir, 'files');
  fs.mkdirSync(path.join(dir, 'folder'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'a.png'), 'a');
  fs.writeFileSync(path.join(dir, '-dash.png'), 'd');
  fs.symlinkSync(path.join(dir, 'a.png'), path.join(dir, 'link.png'));
  fs.symlinkSync(path.join(dir, 'gone.png'), path.join(dir, 'broken.png'));
  const args = ['-v', 'a.png', 'folder', 'a.png', 'link.png', 'broken.png', '-dash.png', './-dash.png', '--', 'missing'];
  const editor = await Editor.start({ args, cwd: dir, home });
  try {
    assert.deepEqual(await editor.invoke('take_pending_open_files'), {
      value: ['a.png', 'a.png', 'link.png', './-dash.png'],
    });
    assert.deepEqual(await editor.invoke('take_pending_open_files'), { value: [] });
    // Relative paths resolve against the editor's working folder.
    assert.deepEqual(await editor.invoke('read_file_base64', { path: 'link.png' }), { value: 'YQ==' });
  } finally {
    await editor.stop();
  }
});
