// `make run`'s last step without a display: the advice, an exit status of 0,
// and nothing started.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

const script = new URL('../../scripts/run', import.meta.url).pathname;

test('without a display the run script gives the Xvfb advice, starts nothing and succeeds', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-run-'));
  try {
    const marker = path.join(dir, 'started');
    const program = path.join(dir, 'program');
    fs.writeFileSync(program, `#!/bin/sh\ntouch '${marker}'\n`, { mode: 0o755 });
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(script, [program], { env, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stderr, /the editor was not started/);
    assert.ok(run.stderr.includes(`xvfb-run -a -s '-screen 0 1920x1080x24' ${program}`), run.stderr);
    assert.equal(fs.existsSync(marker), false);
    // With a display the program itself runs.
    assert.equal(spawnSync(script, [program], { env: { ...env, DISPLAY: ':99' } }).status, 0);
    assert.equal(fs.existsSync(marker), true);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
