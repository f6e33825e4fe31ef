// Preset-library throughput natively and in wasm, in one run, on the same
// bytes: the native engine_bench writes its generated brush and pattern
// libraries, then the page's engine parses and serializes them. Each figure is
// printed in MiB/s beside a plain copy of the same bytes on its own side.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadEngine } from '../../src/core/wasm-engine.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.QV_BUILD || path.join(root, 'build');
const MiB = 1 << 20;

function runNative(dir) {
  const bin = path.join(build, 'native/src-engine/engine_bench');
  const run = spawnSync(bin, ['--benchmark_filter=Library', '--benchmark_format=json'], {
    encoding: 'utf8',
    env: { ...process.env, QV_PRESET_BENCH_SAVE: dir },
    maxBuffer: 16 * MiB,
  });
  if (run.status !== 0) throw new Error(`${bin} failed: ${run.stderr}`);
  const seconds = {};
  for (const b of JSON.parse(run.stdout).benchmarks) seconds[b.name.replace('BM_', '')] = b.real_time / 1e3;
  return seconds;
}

// The median of at least 15 timed calls spanning at least a second, in seconds
// per call, after warm-up calls that let node's wasm tier up the codec, as it
// would over a session.
function medianSeconds(fn) {
  for (let i = 0; i < 3; i++) fn();
  const samples = [];
  const deadline = process.hrtime.bigint() + 1_000_000_000n;
  while (samples.length < 15 || process.hrtime.bigint() < deadline) {
    const start = process.hrtime.bigint();
    fn();
    samples.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  samples.sort((a, b) => a - b);
  return samples[samples.length >> 1];
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-preset-bench-'));
try {
  const native = runNative(dir);
  const engine = await loadEngine({ wasmBinary: fs.readFileSync(path.join(root, 'src/wasm/engine.wasm')) });
  const libraries = [
    ['Brush', 'brushes.abr', engine.parseBrushFile, engine.serializeBrushFile],
    ['Pattern', 'patterns.pat', engine.parsePatternFile, engine.serializePatternFile],
  ];
  const rate = (bytes, seconds) => (bytes / MiB / seconds).toFixed(0);
  console.log('library (MiB)          native MiB/s  ×copy    wasm MiB/s  ×copy   wasm/native');
  for (const [name, file, parse, serialize] of libraries) {
    const bytes = new Uint8Array(fs.readFileSync(path.join(dir, file)));
    const record = parse(bytes);
    const copy = new Uint8Array(bytes.length);
    const wasm = {
      Copy: medianSeconds(() => copy.set(bytes)),
      Parse: medianSeconds(() => parse(bytes)),
      Serialize: medianSeconds(() => serialize(record)),
    };
    for (const step of ['Copy', 'Parse', 'Serialize']) {
      const n = native[`${name}Library${step}`];
      const w = wasm[step];
      const label = `${name.toLowerCase()} ${step.toLowerCase()} (${(bytes.length / MiB).toFixed(1)})`;
      console.log(
        `${label.padEnd(22)} ${rate(bytes.length, n).padStart(12)} ${(n / native[`${name}LibraryCopy`]).toFixed(1).padStart(6)}` +
          `  ${rate(bytes.length, w).padStart(12)} ${(w / wasm.Copy).toFixed(1).padStart(6)}  ${(w / n).toFixed(2).padStart(11)}`,
      );
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
