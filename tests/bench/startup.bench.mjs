// Cold start of the real editor to its page's load event and to its interface
// being built, beside a bare WebKitGTK program (bench_load_peer) that loads
// the same page from disk. Both run on one Xvfb, every start from fresh
// folders, in alternating order; the figures are medians over the rounds. A
// start is timed from the stamp one wrapper writes just before it becomes the
// program, to the page's times, on the same wall clock.
//
// Both programs start with WebKit's inspector server on, and the editor with
// --automation so that its page can be read, but WebKitWebDriver attaches only
// after the page has loaded (its timing entries keep the times), so that a
// session being set up does not compete with the start it measures. A round
// in which the page had not loaded by then is run again with a longer wait;
// one whose interface was not built yet is waited for, within a bound. A round
// that still fails is tried again a few times, and left out of the figures
// (saying why) when it cannot be measured.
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

// The page says its interface is built (data-qv-ready) once its deferred
// start-up has run, some time after the load event; a loaded machine can
// stretch that to seconds.
const READY_TIMEOUT = 30000;
const ATTEMPTS = 4;

// One start's figures, or why the start cannot count.
function phases(start, page) {
  if (page.booted !== 'true' || !page.readyAt) {
    return { failed: `the page had not built its interface ${READY_TIMEOUT / 1000} s after its load event` };
  }
  return {
    toNavigation: page.navigationStart - start,
    navigationToLoad: page.loadEventEnd - page.navigationStart,
    total: page.loadEventEnd - start,
    toReady: page.readyAt - start,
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
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const send = async (method, url, body) => {
    const res = await fetch(`http://127.0.0.1:${port}${url}`, {
      method, body: body && JSON.stringify(body), headers: body ? { 'Content-Type': 'application/json' } : {},
    });
    const { value } = await res.json();
    if (!res.ok || value?.error) throw new Error(`${method} ${url}: ${value?.message}`);
    return value;
  };
  try {
    await waitFor(() => send('GET', '/status').then((v) => v.ready), { what: 'WebKitWebDriver' });
  } catch (err) {
    driver.kill('SIGTERM');
    throw err;
  }
  return {
    async attach(inspectorPort) {
      const { sessionId } = await send('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { targetAddress: `127.0.0.1:${inspectorPort}` } } },
      });
      return {
        exec: (script) => send('POST', `/session/${sessionId}/execute/sync`, { script, args: [] }),
        close: () => send('DELETE', `/session/${sessionId}`).catch(() => {}),
      };
    },
    stop: () => driver.kill('SIGTERM'),
  };
}

const editorPage = `
  const nav = performance.getEntriesByType('navigation')[0];
  const mark = performance.getEntriesByName('qv:deferred-startup-done')[0];
  return { url: location.href, navigationStart: performance.timeOrigin,
           loadEventEnd: nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd : null,
           readyAt: mark ? performance.timeOrigin + mark.startTime : null,
           booted: document.documentElement.dataset.qvReady ?? null };`;

// One editor start: its figures, or why it cannot count and whether a longer
// wait before attaching would help (the page had not loaded by then, so the
// figure would not be clean).
async function editorStartOnce(display, settle) {
  const { home, stamp, inspectorPort, env } = await startEnv(display, editorBinary);
  let driver;
  let editor;
  let exited;
  let session;
  try {
    driver = await startDriver(env);
    editor = spawn(stampExec, ['--automation'], { cwd: home.dir, env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    editor.stderr.on('data', (d) => (stderr += d));
    exited = new Promise((resolve) => editor.on('exit', resolve));
    await Promise.race([
      waitFor(() => run('xdotool', ['search', '--onlyvisible', '--name', '^Quillavent$'], { env }),
        { what: 'the editor window', timeout: 60000, interval: 250 }),
      exited.then((code) => {
        throw new Error(`the editor exited with status ${code} before showing its window: ${stderr.trim().split('\n').pop()}`);
      }),
    ]);
    await new Promise((r) => setTimeout(r, settle));
    const attachedAt = Date.now();
    session = await driver.attach(inspectorPort);
    let page = await session.exec(editorPage);
    if (!page.url.startsWith('quillavent://localhost/')) return { failed: `the editor shows ${page.url}` };
    if (!page.loadEventEnd || page.loadEventEnd > attachedAt) {
      return { failed: `the page had not loaded ${settle} ms after the window showed`, longer: true };
    }
    if (page.booted !== 'true') {
      page = await waitFor(async () => {
        const p = await session.exec(editorPage);
        return p.booted === 'true' && p;
      }, { timeout: READY_TIMEOUT, interval: 20, what: 'the interface' }).catch(() => page);
    }
    return phases(readStamp(stamp), page);
  } finally {
    await session?.close();
    driver?.stop();
    if (editor) {
      editor.kill('SIGTERM');
      await exited;
    }
    await removeFolder(home.dir);
  }
}

// One counted editor start, trying again (with a longer wait when that is the
// cure); or why none could be counted.
let settleMs = Number(process.env.QV_BENCH_SETTLE_MS || 2000);
async function editorStart(display) {
  let failed;
  for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
    const result = await editorStartOnce(display, settleMs).catch((err) => ({ failed: err.message }));
    if (!result.failed) return result;
    failed = result.failed;
    if (result.longer) settleMs *= 2;
  }
  return { failed };
}

async function peerStart(display) {
  let failed;
  for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
    const { home, stamp, env } = await startEnv(display, peerBinary);
    try {
      const { stdout } = await run(stampExec, [pageUrl], { cwd: home.dir, env, timeout: 60000 + READY_TIMEOUT });
      const out = JSON.parse(stdout.trim().split('\n').pop());
      const result = phases(readStamp(stamp), out.page);
      if (!result.failed) return { ...result, loadFinished: out.loadFinished - readStamp(stamp) };
      failed = result.failed;
    } catch (err) {
      failed = (err.stderr || err.message).trim().split('\n').pop();
    } finally {
      await removeFolder(home.dir);
    }
  }
  return { failed };
}

// Every round that could be counted, and why the others could not.
const editor = [];
const peer = [];
const failures = [];
const keep = (list, who, result) => (result.failed ? failures.push(`${who}: ${result.failed}`) : list.push(result));
let xvfb;
try {
  xvfb = await startXvfb();
  // A program that fails every try of the first round will not do better in
  // the next ones.
  for (let i = 0; i < rounds && (i === 0 || (editor.length && peer.length)); i++) {
    // Alternate which goes first, so neither always runs just after the other.
    if (i % 2) {
      keep(peer, 'peer', await peerStart(xvfb.display));
      keep(editor, 'editor', await editorStart(xvfb.display));
    } else {
      keep(editor, 'editor', await editorStart(xvfb.display));
      keep(peer, 'peer', await peerStart(xvfb.display));
    }
  }
} catch (err) {
  failures.push(err.message);
} finally {
  xvfb?.stop();
}

if (!editor.length || !peer.length) {
  console.log(`start-up: no figure could be measured: ${failures[failures.length - 1] ?? 'no round ran'}`);
  process.exitCode = 1;
} else {
  const m = (list, key) => median(list.map((r) => r[key]));
  const row = (label, key) => [label, m(editor, key), m(peer, key), m(editor, key) / m(peer, key)];
  const counted = editor.length === peer.length ? `${editor.length}` : `${editor.length} and ${peer.length}`;
  printTable(`cold start, median of ${counted} rounds (ms)`, ['', 'editor', 'peer', 'editor/peer'], [
    row('start to navigation', 'toNavigation'),
    row('navigation to load event end', 'navigationToLoad'),
    row('start to load event end', 'total'),
    row('start to the interface built', 'toReady'),
  ]);
  console.log(`  peer's load-finished signal: ${m(peer, 'loadFinished').toFixed(0)} ms after its start`);
  console.log(`  editor rounds: ${editor.map((r) => r.total.toFixed(0)).join(' ')}`);
  console.log(`  peer rounds:   ${peer.map((r) => r.total.toFixed(0)).join(' ')}`);
  if (failures.length) console.log(`  ${failures.length} round(s) not counted, the last because ${failures[failures.length - 1]}`);
}
