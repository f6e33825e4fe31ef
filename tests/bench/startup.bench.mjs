// Cold start of the real editor to its page's load event, beside a bare
// WebKitGTK program (bench_load_peer) that loads the same page from disk. Both
// run on one Xvfb, every start from fresh folders, in alternating order; the
// figures are medians over the rounds. A start is timed from the stamp one
// wrapper writes just before it becomes the program, to the end of the page's
// load event on the same wall clock.
//
// The editor is driven as the end-to-end tests drive it (--automation, with
// WebKitWebDriver starting beside it); the peer runs bare.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { editorBinary, median, nativeDir, printTable, root } from './lib/bench.mjs';

const run = promisify(execFile);
const rounds = Number(process.env.QV_BENCH_ROUNDS || 7);
const stampExec = path.join(root, 'tests/bench/tools/stamp-exec');
const peerBinary = path.join(nativeDir, 'bench_load_peer');
const pageUrl = pathToFileURL(path.join(root, 'src/index.html')).href;

// The harness starts whatever QV_BINARY names: the wrapper, which execs the editor.
process.env.QV_BINARY = stampExec;
const { Editor, freshHome, startXvfb, waitFor } = await import('../e2e/lib/editor.mjs');

const readStamp = (file) => 1000 * Number.parseFloat(fs.readFileSync(file, 'utf8').replace(',', '.'));

function phases(start, page) {
  if (page.booted !== 'true') throw new Error(`the page did not boot: ${JSON.stringify(page)}`);
  return {
    toNavigation: page.navigationStart - start,
    navigationToLoad: page.loadEventEnd - page.navigationStart,
    total: page.loadEventEnd - start,
  };
}

async function editorStart(display) {
  const home = freshHome();
  const stamp = path.join(home.dir, 'start-stamp');
  const editor = await Editor.start({
    home,
    env: { DISPLAY: display, QV_START_STAMP: stamp, QV_STAMPED_BINARY: editorBinary },
  });
  try {
    const page = await waitFor(() => editor.exec(`
      const nav = performance.getEntriesByType('navigation')[0];
      return location.protocol === 'quillavent:' && nav && nav.loadEventEnd > 0 && {
        navigationStart: performance.timeOrigin,
        loadEventEnd: performance.timeOrigin + nav.loadEventEnd,
        booted: document.documentElement.dataset.booted ?? null,
      };`), { what: "the editor's load event" });
    return phases(readStamp(stamp), page);
  } finally {
    await editor.stop();
  }
}

async function peerStart(display) {
  const home = freshHome();
  const stamp = path.join(home.dir, 'start-stamp');
  const env = { ...process.env, ...home.env, DISPLAY: display, QV_START_STAMP: stamp, QV_STAMPED_BINARY: peerBinary };
  delete env.WAYLAND_DISPLAY;
  try {
    const { stdout } = await run(stampExec, [pageUrl], { env, timeout: 60000 });
    const out = JSON.parse(stdout.trim().split('\n').pop());
    if (out.error) throw new Error(`the peer failed: ${out.error}`);
    return { ...phases(readStamp(stamp), out.page), loadFinished: out.loadFinished - readStamp(stamp) };
  } finally {
    fs.rmSync(home.dir, { recursive: true, force: true });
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
