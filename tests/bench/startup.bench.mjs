// Cold start of the real editor to its page's load event, beside a bare
// WebKitGTK program (bench_load_peer) that loads the same page from disk. Both
// run on one Xvfb, every start from fresh folders, in alternating order; the
// figures are medians over the rounds. A start is timed from the stamp one
// wrapper writes just before it becomes the program, to the end of the page's
// load event, on the same wall clock.
//
// Both programs start with WebKit's inspector server on, and the editor with
// --automation so that its page can be read, but WebKitWebDriver attaches only
// after the page has loaded (its timing entries keep the times), so that a
// session being set up does not compete with the start it measures. A round
// in which the page had not loaded by then is run again with a longer wait.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { editorBinary, median, nativeDir, printTable, root } from './lib/bench.mjs';
import { freePort, freshHome, startXvfb, waitFor } from '../e2e/lib/editor.mjs';

const run = promisify(execFile);
const rounds = Number(process.env.QV_BENCH_ROUNDS || 7);
const stampExec = path.join(root, 'tests/bench/tools/stamp-exec');
const peerBinary = path.join(nativeDir, 'bench_load_peer');
const pageUrl = pathToFileURL(path.join(root, 'src/index.html')).href;

// WebKit's child processes outlive the program for a moment and may still be
// writing their caches.
const removeFolder = (dir) => fs.promises.rm(dir, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });

const readStamp = (file) => 1000 * Number.parseFloat(fs.readFileSync(file, 'utf8').replace(',', '.'));

function phases(start, page) {
  if (page.booted !== 'true') throw new Error(`the page did not boot: ${JSON.stringify(page)}`);
  return {
    toNavigation: page.navigationStart - start,
    navigationToLoad: page.loadEventEnd - page.navigationStart,
    total: page.loadEventEnd - start,
  };
}

// One program's environment: fresh folders, the shared display, the stamp.
async function startEnv(display, binary) {
  const home = freshHome();
  const stamp = path.join(home.dir, 'start-stamp');
  const inspectorPort = await freePort();
  const env = {
    ...process.env, ...home.env, DISPLAY: display, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
    QV_START_STAMP: stamp, QV_STAMPED_BINARY: binary,
  };
  delete env.WAYLAND_DISPLAY;
  return { home, stamp, inspectorPort, env };
}

// Speaks just enough WebDriver to run scripts in the editor's page. The driver
// runs before the editor starts, so that its own start-up is not timed.
async function startDriver(env) {
  const port = await freePort();
  const process = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const send = async (method, url, body) => {
    const res = await fetch(`http://127.0.0.1:${port}${url}`, {
      method, body: body && JSON.stringify(body), headers: body ? { 'Content-Type': 'application/json' } : {},
    });
    const { value } = await res.json();
    if (!res.ok || value?.error) throw new Error(`${method} ${url}: ${value?.message}`);
    return value;
  };
  await waitFor(() => send('GET', '/status').then((v) => v.ready), { what: 'WebKitWebDriver' });
  return {
    async run(inspectorPort, script) {
      const { sessionId } = await send('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { targetAddress: `127.0.0.1:${inspectorPort}` } } },
      });
      try {
        return await send('POST', `/session/${sessionId}/execute/sync`, { script, args: [] });
      } finally {
        await send('DELETE', `/session/${sessionId}`).catch(() => {});
      }
    },
    stop: () => process.kill('SIGTERM'),
  };
}

const editorPage = `
  const nav = performance.getEntriesByType('navigation')[0];
  return { url: location.href, navigationStart: performance.timeOrigin,
           loadEventEnd: nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd : null,
           booted: document.documentElement.dataset.booted ?? null };`;

// One editor start; nothing when the page had not loaded before the driver
// attached (so the figure would not be clean).
async function editorStartOnce(display, settle) {
  const { home, stamp, inspectorPort, env } = await startEnv(display, editorBinary);
  const driver = await startDriver(env);
  const editor = spawn(stampExec, ['--automation'], { cwd: home.dir, env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  editor.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => editor.on('exit', resolve));
  try {
    await waitFor(() => run('xdotool', ['search', '--onlyvisible', '--name', '^Quillavent$'], { env }),
      { what: `the editor window (${stderr.slice(-500)})`, timeout: 60000, interval: 250 });
    await new Promise((r) => setTimeout(r, settle));
    const attachedAt = Date.now();
    const page = await driver.run(inspectorPort, editorPage);
    if (!page.url.startsWith('quillavent://localhost/')) throw new Error(`the editor shows ${page.url}`);
    if (!page.loadEventEnd || page.loadEventEnd > attachedAt) return null;
    return phases(readStamp(stamp), page);
  } finally {
    driver.stop();
    editor.kill('SIGTERM');
    await exited;
    await removeFolder(home.dir);
  }
}

let settleMs = Number(process.env.QV_BENCH_SETTLE_MS || 2000);
async function editorStart(display) {
  for (let attempt = 0; attempt < 4; attempt++, settleMs *= 2) {
    const result = await editorStartOnce(display, settleMs);
    if (result) return result;
  }
  throw new Error(`the editor had not loaded its page ${settleMs} ms after showing its window`);
}

async function peerStart(display) {
  const { home, stamp, env } = await startEnv(display, peerBinary);
  try {
    const { stdout } = await run(stampExec, [pageUrl], { cwd: home.dir, env, timeout: 60000 });
    const out = JSON.parse(stdout.trim().split('\n').pop());
    return { ...phases(readStamp(stamp), out.page), loadFinished: out.loadFinished - readStamp(stamp) };
  } finally {
    await removeFolder(home.dir);
  }
}

const xvfb = await startXvfb();
const editor = [];
const peer = [];
try {
  for (let i = 0; i < rounds; i++) {
    // Alternate which goes first, so neither always runs just after the other.
    if (i % 2) {
      peer.push(await peerStart(xvfb.display));
      editor.push(await editorStart(xvfb.display));
    } else {
      editor.push(await editorStart(xvfb.display));
      peer.push(await peerStart(xvfb.display));
    }
  }
} finally {
  xvfb.stop();
}

const m = (list, key) => median(list.map((r) => r[key]));
const row = (label, key) => [label, m(editor, key), m(peer, key), m(editor, key) / m(peer, key)];
printTable(`cold start to the page's load event, median of ${rounds} rounds (ms)`, ['', 'editor', 'peer', 'editor/peer'], [
  row('start to navigation', 'toNavigation'),
  row('navigation to load event end', 'navigationToLoad'),
  row('start to load event end', 'total'),
]);
console.log(`  peer's load-finished signal: ${m(peer, 'loadFinished').toFixed(0)} ms after its start`);
console.log(`  editor rounds: ${editor.map((r) => r.total.toFixed(0)).join(' ')}`);
console.log(`  peer rounds:   ${peer.map((r) => r.total.toFixed(0)).join(' ')}`);
