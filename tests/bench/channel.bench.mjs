// The command channel from the page, beside the host doing the same work by
// itself in the same run (host_bench's BM_HostDispatch_get_app_version,
// BM_HostReadFile and BM_HostWriteFile):
// - the get_app_version round trip through invoke, beside a bare fetch of the
//   command scheme (the transport small calls keep) and the host's own dispatch;
// - read_file_raw of 64 MiB and of 256 MiB into a Uint8Array in the page,
//   against the host's own read of the same file; page and host take turns, so
//   both meet the same load;
// - read_file_raw of 1 GiB, against the host's own read, alone and with eight
//   busy processes beside both; then how much of four such answers, let go by
//   the page, the web process still holds;
// - save_file of 64 MiB from the page, against the host's own write of as many
//   bytes into the same folder, in turns as well;
// - read_file_bytes of 64 MiB: how far the host's peak resident memory rises,
//   against the file's size plus the answer's text.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { hostBench, median, printTable, writeRandomFile } from './lib/bench.mjs';
import { MB, medianResidentMemory } from './lib/memory.mjs';
import { Editor } from '../e2e/lib/editor.mjs';

const MiB = 1 << 20;
const batches = 7;
const callsPerBatch = 200;
const stride = 4093;
// The round trip measured with this benchmark before large answers had a path
// of their own (median of 7 batches of 200, load average near 30).
const roundTripBeforeUs = 740;

// A checksum over every stride-th byte, so the page proves it got the file.
function sample(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += stride) sum = (sum * 31 + bytes[i]) % 1000000007;
  return sum;
}

async function hostMs(name, env) {
  const records = await hostBench(`^${name}/`, { ...env, QV_BENCH_ITERATIONS: '1' });
  const record = [...records.values()].find((b) => b.run_name.startsWith(`${name}/`));
  return record.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[record.time_unit];
}

const editor = await Editor.start();
try {
  const dir = path.join(editor.home.dir, 'bench');
  fs.mkdirSync(dir);

  const trips = await editor.call(`
    const [batches, perBatch] = args;
    const { invoke } = window.__QUILLAVENT__.core;
    const bare = () => fetch('qv-ipc://localhost/get_app_version', {
      method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } }).then((r) => r.json());
    for (let i = 0; i < 50; i++) { await invoke('get_app_version'); await bare(); }
    const perCall = { invoke: [], bare: [] };
    for (let b = 0; b < batches; b++) {
      for (const [name, f] of [['invoke', () => invoke('get_app_version')], ['bare', bare]]) {
        const t0 = performance.now();
        for (let i = 0; i < perBatch; i++) await f();
        perCall[name].push((performance.now() - t0) / perBatch);
      }
    }
    return { perCall, answer: await invoke('get_app_version') };`, batches, callsPerBatch);
  if (trips.error || trips.value.answer !== '0.9.7') throw new Error(`get_app_version: ${trips.error}`);
  const host = await hostBench('BM_HostDispatch_get_app_version');
  const dispatch = host.get('BM_HostDispatch_get_app_version');
  const dispatchUs = dispatch.real_time * { ns: 1e-3, us: 1, ms: 1e3 }[dispatch.time_unit];
  const invokeUs = 1000 * median(trips.value.perCall.invoke);
  const bareUs = 1000 * median(trips.value.perCall.bare);
  printTable(`get_app_version: page round trip, median of ${batches} batches of ${callsPerBatch} (us per call)`,
    ['', 'us', 'ratio'], [
      ['invoke', invokeUs, 1],
      ['a bare fetch of the command scheme, this run', bareUs, invokeUs / bareUs],
      ['invoke before the large path (recorded)', roundTripBeforeUs, invokeUs / roundTripBeforeUs],
      ['the host dispatch alone', dispatchUs, invokeUs / dispatchUs],
    ]);

  const pageRead = async (file, size, how) => {
    const got = await editor.call(`
      const [file, stride, how] = args;
      const t0 = performance.now();
      const bytes = how === 'invoke'
        ? await window.__QUILLAVENT__.core.invoke('read_file_raw', { path: file })
        : new Uint8Array(await (await fetch('qv-ipc://localhost/read_file_raw', {
            method: 'POST', body: JSON.stringify({ path: file }), headers: { 'Content-Type': 'application/json' },
          })).arrayBuffer());
      const ms = performance.now() - t0;
      let sum = 0;
      for (let i = 0; i < bytes.length; i += stride) sum = (sum * 31 + bytes[i]) % 1000000007;
      return { ms, isBytes: bytes instanceof Uint8Array, length: bytes.length, sum };`, file, stride, how);
    const v = got.value;
    if (got.error || !v.isBytes || v.length !== size || v.sum !== sample(fs.readFileSync(file)))
      throw new Error(`read_file_raw delivered something else: ${got.error || JSON.stringify(v)}`);
    return v.ms;
  };

  const readRows = [];
  let schemeMs;
  for (const [mib, rounds] of [[64, 5], [256, 3]]) {
    const file = path.join(dir, `read-${mib}mib.bin`);
    writeRandomFile(file, mib * MiB);
    const page = [];
    const own = [];
    for (let r = 0; r < rounds; r++) {
      page.push(await pageRead(file, mib * MiB, 'invoke'));
      own.push(await hostMs('BM_HostReadFile', { QV_BENCH_READ_FILE: file }));
    }
    const pageMs = median(page);
    const hostReadMs = median(own);
    readRows.push([`${mib} MiB`, pageMs, hostReadMs, pageMs / hostReadMs, (mib * 1000) / pageMs]);
    // The command scheme by itself, the way these bytes came before.
    if (mib === 64) schemeMs = await pageRead(file, mib * MiB, 'fetch');
    fs.rmSync(file);
  }
  printTable('read_file_raw into a Uint8Array in the page against the host\'s own read, medians (ms)',
    ['', 'page', 'host', 'page/host', 'page MiB/s'], readRows);
  printTable('64 MiB by the command scheme alone (one read, ms)', ['', 'ms', 'x invoke'],
    [['fetch of read_file_raw', schemeMs, schemeMs / readRows[0][1]]]);

  // 1 GiB, alone and beside eight processes that keep a core busy each.
  const webMemory = async () => (await medianResidentMemory(editor.process.pid)).byName.WebKitWebProces ?? 0;
  const heldBefore = await webMemory();
  const gib = path.join(dir, 'read-1gib.bin');
  writeRandomFile(gib, 1024 * MiB);
  const gibRows = [];
  for (const busy of [0, 8]) {
    const spinners = Array.from({ length: busy }, () => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
    try {
      const page = [];
      const own = [];
      for (let r = 0; r < 3; r++) {
        page.push(await pageRead(gib, 1024 * MiB, 'invoke'));
        own.push(await hostMs('BM_HostReadFile', { QV_BENCH_READ_FILE: gib }));
      }
      gibRows.push([busy ? `beside ${busy} busy processes` : 'alone', median(page), median(own), median(page) / median(own)]);
    } finally {
      for (const p of spinners) p.kill('SIGKILL');
    }
  }
  printTable('read_file_raw of 1 GiB against the host\'s own read, medians of 3 (ms; goal: page/host <= 2)',
    ['', 'page', 'host', 'page/host'], gibRows);

  // Four more answers let go: what the web process holds after them, against
  // what it held before the first read of 1 GiB, beside one answer's size.
  const dropped = await editor.call(`
    const [file] = args;
    let total = 0;
    for (let i = 0; i < 4; i++) total += (await window.__QUILLAVENT__.core.invoke('read_file_raw', { path: file })).length;
    return total;`, gib);
  if (dropped.error || dropped.value !== 4 * 1024 * MiB) throw new Error(`the four reads failed: ${dropped.error}`);
  await new Promise((r) => setTimeout(r, 10000));
  const heldAfter = await webMemory();
  fs.rmSync(gib);
  printTable('the web process after the timed reads and four more of 1 GiB, all let go, 10 s on (MB; goal: rise well under one answer)', ['', 'MB', 'x one answer'], [
    ['held before the first read of 1 GiB', heldBefore / MB, heldBefore / (1024 * MiB)],
    ['held after', heldAfter / MB, heldAfter / (1024 * MiB)],
    ['rise', (heldAfter - heldBefore) / MB, (heldAfter - heldBefore) / (1024 * MiB)],
  ]);

  const saves = { page: [], host: [] };
  const target = path.join(dir, 'page-write.bin');
  // Every timed save replaces a file that is there, as the host's writes do.
  writeRandomFile(target, 64 * MiB);
  for (let r = 0; r < 5; r++) {
    const got = await editor.call(`
      const [target, size] = args;
      const bytes = new Uint8Array(size);
      let x = 2463534242;
      const words = new Uint32Array(bytes.buffer);
      for (let i = 0; i < words.length; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x >>> 0; }
      const t0 = performance.now();
      await window.__QUILLAVENT__.core.invoke('save_file', bytes,
        { headers: { 'X-Quillavent-Path': encodeURIComponent(target) } });
      return { ms: performance.now() - t0, last: bytes[size - 1] };`, target, 64 * MiB);
    const written = fs.readFileSync(target);
    if (got.error || written.length !== 64 * MiB || written[64 * MiB - 1] !== got.value.last)
      throw new Error(`save_file wrote something else: ${got.error}`);
    saves.page.push(got.value.ms);
    saves.host.push(await hostMs('BM_HostWriteFile', { QV_BENCH_WRITE_DIR: dir, QV_BENCH_WRITE_SIZE: String(64 * MiB) }));
  }
  fs.rmSync(target);
  const savePage = median(saves.page);
  const saveHost = median(saves.host);
  printTable('save_file of 64 MiB from the page against the host\'s own write, medians of 5 (ms)',
    ['', 'page', 'host', 'page/host'], [['64 MiB', savePage, saveHost, savePage / saveHost]]);

  // The host's peak resident memory, reset to its current size just before the call.
  const pid = editor.process.pid;
  const statusKb = (field) =>
    Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  const listFile = path.join(dir, 'list-64mib.bin');
  writeRandomFile(listFile, 64 * MiB);
  const listBytes = fs.readFileSync(listFile);
  let textLength = 2 + listBytes.length - 1;
  for (const b of listBytes) textLength += b >= 100 ? 3 : b >= 10 ? 2 : 1;
  fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
  const restingKb = statusKb('VmRSS');
  const listed = await editor.call(`
    const list = await window.__QUILLAVENT__.core.invoke('read_file_bytes', { path: args[0] });
    return { length: list.length, at: list[4093] };`, listFile);
  const peakKb = statusKb('VmHWM');
  if (listed.error || listed.value.length !== listBytes.length || listed.value.at !== listBytes[4093])
    throw new Error(`read_file_bytes answered something else: ${listed.error || JSON.stringify(listed.value)}`);
  const riseMiB = (peakKb - restingKb) / 1024;
  const dueMiB = (listBytes.length + textLength) / MiB;
  printTable('read_file_bytes of 64 MiB: rise of the host\'s peak resident memory (MiB)',
    ['', 'rise', 'file + text', 'rise/(file + text)'], [['64 MiB', riseMiB, dueMiB, riseMiB / dueMiB]]);
  console.log(`  answer text ${(textLength / MiB).toFixed(0)} MiB; host resting at ${(restingKb / 1024).toFixed(0)} MiB`);
} finally {
  await editor.stop();
}
