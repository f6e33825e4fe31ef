// Start-up of the real editor: process start to the page's load event (the
// window shell's cold start) beside process start to the interface being built
// (the controller's deferred start-up done); then, in the same process, a
// reload of the editor beside loading a bare page the same editor serves.
import { Editor } from '../e2e/lib/editor.mjs';

const COLD_RUNS = 5;
const WARM_RUNS = 10;
const ORIGIN = 'quillavent://localhost/';
const BARE_PAGE = `${ORIGIN}assets/notices/About%20Quillavent.txt`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

// Times of the current page, relative to its navigation start.
const pageTimes = (editor) =>
  editor.exec(`const nav = performance.getEntriesByType('navigation')[0];
    const done = performance.getEntriesByName('qv:deferred-startup-done')[0];
    return { origin: performance.timeOrigin, load: nav.loadEventEnd, ready: done ? done.startTime : null };`);

const cold = { navigation: [], load: [], ready: [] };
const warm = { bare: [], editor: [] };
for (let run = 0; run < COLD_RUNS; run++) {
  const editor = await Editor.start({ waitForLoad: false });
  try {
    await editor.waitForInterface();
    const t = await pageTimes(editor);
    cold.navigation.push(t.origin - editor.spawnedAt);
    cold.load.push(t.origin + t.load - editor.spawnedAt);
    cold.ready.push(t.origin + t.ready - editor.spawnedAt);
    for (let i = 0; i < WARM_RUNS / COLD_RUNS; i++) {
      await editor.navigate(BARE_PAGE);
      warm.bare.push((await pageTimes(editor)).load);
      await editor.navigate(`${ORIGIN}index.html`);
      await editor.waitForInterface();
      warm.editor.push((await pageTimes(editor)).ready);
    }
  } finally {
    await editor.stop();
  }
}

const rows = [
  ['cold: process start to the page\u2019s navigation start', median(cold.navigation)],
  ['cold: process start to the load event (window shell)', median(cold.load)],
  ['cold: process start to the interface built', median(cold.ready)],
  ['warm: navigation to a bare page\u2019s load event', median(warm.bare)],
  ['warm: navigation to the interface built', median(warm.editor)],
];
for (const [name, value] of rows) console.log(`${name.padEnd(56)} ${ms(value).padStart(10)}`);
console.log(`interface built / load event, cold: ${(median(cold.ready) / median(cold.load)).toFixed(2)} x`);
console.log(`interface built / bare page, warm: ${(median(warm.editor) / median(warm.bare)).toFixed(2)} x`);
