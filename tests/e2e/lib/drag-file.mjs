// A file dragged onto the window from another program, as from a file manager:
// a small GTK program offers the file for dragging, and the pointer presses on
// it and moves over the editor in steps, as a hand does.
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { root } from './editor.mjs';

const run = promisify(execFile);

// Steps from the source towards the middle of the editor's window.
export const towardsEditor = Array.from({ length: 20 }, (_, i) => [1680 - (i + 1) * 50, 180 + (i + 1) * 15]);

// `steps` are pointer positions, or 'accepted': there the hand waits, as a
// hand would pause, until the source has heard the editor take the drag (a
// release before that answer drops nothing). The drag source is built into
// `helperDir` the first time.
export async function dragFile(editor, file, steps, helperDir) {
  const helper = path.join(helperDir, 'drag-source');
  if (!fs.existsSync(helper)) {
    const cflags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0']).toString().trim().split(/\s+/);
    await run('cc', ['-o', helper, path.join(root, 'tests/e2e/tools/drag-source.c'), ...cflags]);
  }
  const source = spawn(helper, [file, '1600', '100'], { env: editor.env, stdio: ['ignore', 'pipe', 'ignore'] });
  let said = '';
  const heard = (line) =>
    new Promise((resolve, reject) => {
      const check = () => said.split('\n').includes(line) && resolve();
      setTimeout(() => reject(new Error(`the drag source did not say "${line}"`)), 20000).unref();
      source.stdout.on('data', check);
      source.once('exit', (code) => reject(new Error(`the drag source exited with ${code}`)));
      check();
    });
  source.stdout.on('data', (d) => (said += d));
  try {
    await heard('ready');
    await editor.x('xdotool', 'mousemove', '1680', '180', 'mousedown', '1');
    for (const step of steps) {
      if (step === 'accepted') await heard('accepted');
      else await editor.x('xdotool', 'mousemove', String(step[0]), String(step[1]));
    }
    await editor.x('xdotool', 'mouseup', '1');
    // The source reads the release in its own time; until then the drag is not over.
    await heard('ended');
  } finally {
    source.kill();
  }
}
