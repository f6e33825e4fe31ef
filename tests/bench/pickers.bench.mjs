// The brush picker's first screen in the real window: from the click on the
// Brush panel's picker button to the frame after every visible thumbnail is
// in, over a store of several hundred brushes (the seed libraries and the
// shared test libraries, each opened several times, so every round starts
// with presets whose thumbnails were never drawn), and again on reopening,
// when they are. The peer is the window drawing an empty popup of the same
// size from a click, in the same run; "picker/empty popup" is the ratio
// (goal: at most 3 on the first opening).
import fs from 'node:fs';
import path from 'node:path';
import { median, printTable, root } from './lib/bench.mjs';
import { Editor, waitFor } from '../e2e/lib/editor.mjs';

const ROUNDS = 7;
const COPIES = 7;
const LIBRARIES = ['resources/startup/brushes.abr', 'resources/basic/extra_brushes.abr'];
const TEST_LIBRARIES = ['brushes-sample-and-pattern.abr', 'brushes-simple.abr'].map((name) =>
  fs.readFileSync(path.join(root, 'tests/data/presets', name)).toString('base64'));

// In the page: the time from the next click on `selector` to the first
// animation frame after ready() holds.
const TIMED_CLICK = `
  window.__qvTimedClick = (selector, ready) => new Promise((resolve) => {
    const target = document.querySelector(selector);
    target.addEventListener('click', () => {
      const t0 = performance.now();
      const poll = () => requestAnimationFrame(() => {
        if (!ready()) return poll();
        requestAnimationFrame(() => resolve(performance.now() - t0));
      });
      poll();
    }, { capture: true, once: true });
  });`;

// The picker's visible cells all hold their drawn thumbnail.
const PICKER_READY = `() => {
  const picker = document.querySelector('.qv-picker[data-popup-type="BRUSHES"]');
  if (!picker?.isConnected) return false;
  const body = picker.querySelector('.qv-picker-body').getBoundingClientRect();
  const cells = [...picker.querySelectorAll('.qv-picker-cell')].filter((c) => c.getBoundingClientRect().top < body.bottom);
  return cells.length > 0 && cells.every((c) => c.dataset.drawn === '1');
}`;

const editor = await Editor.start();
try {
  await editor.waitForInterface();
  await waitFor(() => editor.exec('return quillavent.appData.brushPresets.list.length >= 19'), { what: 'the seed brushes' });
  await editor.exec(`quillavent.rightSidebar.showPanel('7'); ${TIMED_CLICK}`);
  // A button beside the picker's that opens an empty popup of the picker's size.
  await editor.call(`
    const { BaseWidget } = await import('/ui/widgets/base-widget.js');
    const picker = document.querySelector('.qv-brush-button');
    const probe = document.createElement('button');
    probe.id = 'qv-bench-empty';
    probe.textContent = 'empty';
    picker.after(probe);
    const popup = new BaseWidget(document.createElement('div'));
    popup.el.className = 'qv-picker qv-bench-popup';
    popup.parent = quillavent;
    probe.addEventListener('click', () => {
      const size = window.__qvPickerSize;
      popup.el.style.width = size.width + 'px';
      popup.el.style.height = size.height + 'px';
      const r = probe.getBoundingClientRect();
      quillavent.overlayManager.showFloatingOverlay({ overlayWidget: popup, x: r.left, y: r.bottom + 4 });
    });`);

  // The window's first popup costs far more than any later one, whatever it
  // holds (an empty one included); it is shown once before measuring.
  await editor.exec(`window.__qvPickerSize = { width: 400, height: 360 };
    window.__qvTiming = window.__qvTimedClick('#qv-bench-empty', () => !!document.querySelector('.qv-bench-popup')?.isConnected);`);
  await editor.click('#qv-bench-empty');
  await editor.call('return await window.__qvTiming;');

  const first = [];
  const again = [];
  const empty = [];
  let presets = 0;
  for (let round = 0; round < ROUNDS; round++) {
    // A fresh store of the same libraries: none of its thumbnails is drawn yet.
    presets = (await editor.call(`
      const [libraries, tests, copies] = args;
      const { FileProcessor } = await import('/ui/shell/file-loader.js');
      const store = quillavent.appData.brushPresets;
      store.list.length = 0; store.samples.length = 0; store.patterns.length = 0;
      const files = [];
      for (const url of libraries) files.push(new Uint8Array(await (await fetch(url)).arrayBuffer()));
      for (const b64 of tests) files.push(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
      for (let i = 0; i < copies; i++) {
        for (const bytes of files) await FileProcessor.processLoadedBytes({ name: 'bench.abr', suppressPresetAddedAlert: true }, bytes, quillavent.fileLoader);
      }
      return store.list.length;`, LIBRARIES, TEST_LIBRARIES, COPIES)).value;
    await editor.exec('quillavent.overlayManager.removeAllPopups()');

    for (const [list, selector, ready] of [[first, '.qv-brush-button', PICKER_READY], [again, '.qv-brush-button', PICKER_READY],
      [empty, '#qv-bench-empty', '() => !!document.querySelector(".qv-bench-popup")?.isConnected']]) {
      await editor.exec(`window.__qvPickerSize = document.querySelector('.qv-picker[data-popup-type="BRUSHES"]')?.getBoundingClientRect().toJSON() ?? { width: 380, height: 360 };
        quillavent.overlayManager.removeAllPopups();
        window.__qvTiming = window.__qvTimedClick(arguments[0], ${ready});`, selector);
      await editor.click(selector);
      const { value } = await editor.call('return await window.__qvTiming;');
      list.push(value);
    }
  }
  await editor.exec('quillavent.overlayManager.removeAllPopups()');

  const rows = [
    ['first opening (thumbnails drawn)', median(first), median(empty), median(first) / median(empty)],
    ['opening again (thumbnails kept)', median(again), median(empty), median(again) / median(empty)],
  ];
  printTable(`the brush picker\u2019s first screen over ${presets} brushes, click to frame, median of ${ROUNDS} (ms)`,
    ['', 'picker', 'empty popup', 'picker/empty popup'], rows);
  console.log(`  first opening: ${median(first) <= 100 ? 'within' : 'beyond'} 100 ms (slowest ${Math.max(...first).toFixed(1)} ms)`);
} finally {
  await editor.stop();
}
