// Resident memory of a program and every process it started (WebKit's web and
// network processes are the editor's children), read from /proc.
import fs from 'node:fs';

export const MB = 1024 * 1024;

function readProc(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`, 'utf8');
  } catch {
    return null;
  }
}

// pid -> parent pid of every live process.
function parents() {
  const map = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readProc(name, 'stat');
    // The command name is in parentheses and may hold spaces or parentheses itself.
    const fields = stat?.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (fields) map.set(Number(name), Number(fields[1]));
  }
  return map;
}

// The process and its descendants.
export function processTree(pid) {
  const parentOf = parents();
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) {
    for (const [child, parent] of parentOf) if (parent === tree[i]) tree.push(child);
  }
  return tree;
}

// {total, root, byName: {name: bytes}, pids: {name: [pid]}}: the resident set
// of each process of the tree, in bytes (root: the program's own), summed by
// the process's command name.
export function residentMemory(pid) {
  const byName = {};
  const pids = {};
  let total = 0;
  let root = 0;
  for (const p of processTree(pid)) {
    const status = readProc(p, 'status');
    if (!status) continue;
    const name = /^Name:\s*(.*)$/m.exec(status)?.[1] ?? String(p);
    const kb = Number(/^VmRSS:\s*(\d+)/m.exec(status)?.[1] ?? 0);
    byName[name] = (byName[name] ?? 0) + kb * 1024;
    (pids[name] ??= []).push(p);
    total += kb * 1024;
    if (p === pid) root = kb * 1024;
  }
  return { total, root, byName, pids };
}



// The resident bytes of a process's mappings of at least `least` bytes: a
// WebAssembly memory is reserved as one region of several GiB, so its resident
// part is the engine's heap as the system sees it.
export function residentOfLargeMappings(pid, least = 4 * 1024 * MB) {
  const smaps = readProc(pid, 'smaps') ?? '';
  let total = 0;
  let size = 0;
  for (const line of smaps.split('\n')) {
    const range = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (range) size = Number(BigInt(`0x${range[2]}`) - BigInt(`0x${range[1]}`));
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && size >= least) total += Number(rss[1]) * 1024;
  }
  return total;
}

// The reading of median total among `readings` taken `interval` ms apart: a
// page's memory moves by a few MB as its collector runs, and one reading may
// catch it at either end.
export async function medianResidentMemory(pid, { readings = 5, interval = 1000 } = {}) {
  const taken = [];
  for (let i = 0; i < readings; i++) {
    if (i > 0) await new Promise((r) => setTimeout(r, interval));
    taken.push(residentMemory(pid));
  }
  return taken.sort((a, b) => a.total - b.total)[readings >> 1];
}
