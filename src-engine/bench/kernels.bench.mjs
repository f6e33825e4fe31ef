// The brush kernels natively and in wasm, in one run, each beside a plain
// memory copy of the same bytes (the bandwidth floor), printed as ratios; and
// the cost of reaching the wasm kernel from the page (copies in and out).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.QV_BUILD || path.join(root, 'build');

function parseLines(text) {
  return text.split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line));
}

function runNative() {
  const bin = path.join(build, 'native/src-engine/engine_kernel_bench');
  const run = spawnSync(bin, { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`${bin} failed: ${run.stderr}`);
  return parseLines(run.stdout);
}

async function runWasm() {
  const env = { ...process.env, NODE_PATH: process.env.NODE_PATH || '/usr/share/nodejs' };
  const made = spawnSync('cmake', ['--build', path.join(build, 'wasm'), '--target', 'kernel_bench'], { env, encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`building the wasm benchmark failed: ${made.stdout}${made.stderr}`);
  // This Emscripten's node loader would fetch() the file path; hand it the bytes.
  // The factory resolves once main has run.
  const lines = [];
  const createKernelBench = createRequire(import.meta.url)(path.join(build, 'wasm/kernel_bench.js'));
  await createKernelBench({
    wasmBinary: fs.readFileSync(path.join(build, 'wasm/kernel_bench.wasm')),
    print: (line) => lines.push(line),
    printErr: () => {},
  });
  return parseLines(lines.join('\n'));
}

// The page's path: the same composite through core/wasm-engine.js, with the
// stamp and the layer copied into the heap and the layer copied back.
async function runPageCall() {
  const { loadEngine } = await import(path.join(root, 'src/core/wasm-engine.js'));
  const engine = await loadEngine({ wasmBinary: fs.readFileSync(path.join(root, 'src/wasm/engine.wasm')) });
  // The harness's dab and layer, built the same way.
  const side = 256;
  const stamp = new Uint8Array(side * side * 4);
  const layer = new Uint8Array(side * side * 4);
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      const i = (y * side + x) * 4;
      const r = Math.hypot(x - 127.5, y - 127.5) / 128;
      stamp.set([200, 40, 90, Math.trunc(255 * Math.min(Math.max(1.2 - r, 0), 1))], i);
      layer.set([x, y, 128, x < 128 ? 255 : 100], i);
    }
  }
  const rect = { x: 0, y: 0, width: side, height: side };
  const time = (fn) => {
    for (let i = 0; i < 20; i++) fn();
    let best = Infinity;
    for (let batch = 0; batch < 5; batch++) {
      let calls = 0;
      const start = process.hrtime.bigint();
      let elapsed = 0;
      do {
        for (let i = 0; i < 10; i++) fn();
        calls += 10;
        elapsed = Number(process.hrtime.bigint() - start);
      } while (elapsed < 1e8);
      best = Math.min(best, elapsed / calls);
    }
    return best;
  };
  const ns = time(() => engine.compositeNormalDithered(stamp, rect, layer, rect, rect, 0.8));
  const copyNs = time(() => layer.set(stamp));
  return { kernel: 'compositeNormalDithered 256x256 from the page', bytes: stamp.length, ns, copyNs };
}

const format = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : `${(ns / 1e3).toFixed(1)} µs`);

const native = runNative();
const wasm = await runWasm();
const page = await runPageCall();

console.log('kernel                                   native     ×copy   wasm       ×copy   wasm/native');
for (const n of native) {
  const w = wasm.find((x) => x.kernel === n.kernel);
  console.log(
    `${n.kernel.padEnd(40)} ${format(n.ns).padEnd(10)} ${(n.ns / n.copyNs).toFixed(1).padStart(6)}  ` +
      `${format(w.ns).padEnd(10)} ${(w.ns / w.copyNs).toFixed(1).padStart(6)}  ${(w.ns / n.ns).toFixed(2).padStart(10)}`,
  );
}
console.log(`${page.kernel} (copies in and out): ${format(page.ns)}, ${(page.ns / page.copyNs).toFixed(1)} × a copy in JavaScript`);
