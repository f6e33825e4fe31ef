// Painting at photo size in the real window, one editor on its own Xvfb with
// a 400 × 300 and a 6000 × 4000 picture open (opaque, like photographs):
// - the same pointer drag (WebDriver pointer actions: a press, 81 moves of
//   20 ms and a release, over the same place on the screen) with the default
//   round brush at 15, 100 and 300 px on each picture, in turns: the time from
//   the press to the first frame drawn after the stroke became a history entry,
//   the large picture's beside the small one's, the longest frame of each
//   (the gap between animation frames, from the press to that frame) and the
//   page's own work in that frame (its pointer handlers and frame pass: what
//   the rest of the frame waited for is outside the page);
// - undo and redo of the 300 px stroke on the large picture, requested at the
//   start of an animation frame: the time to the end of the frame that draws
//   it (the page's rendering included), beside the frame interval measured in
//   the same run;
// - a 3000 px soft brush (hardness 0) pressed and held on the large picture:
//   from the press to the end of the first frame that shows its dab, and the
//   engine's own time for that dab in the page, beside the same for the 15 px
//   brush; and the longest frame after choosing the brush, whose tip is drawn
//   then (the engine's time to a first dab natively is in the brush benchmark).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { editorBinary, median, printTable } from './lib/bench.mjs';
import { Editor, waitFor } from '../e2e/lib/editor.mjs';
import { useBrush } from '../e2e/lib/picture.mjs';

const ROUNDS = Number(process.env.QV_BENCH_ROUNDS || 3);
const SIZES = [15, 100, 300];
const MOVES = 81;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-paint-bench-'));
const picture = (name, w, h) => {
  const file = path.join(dir, name);
  execFileSync('convert', ['-size', `${w}x${h}`, 'gradient:#204080-#e0c060', '-attenuate', '0.3', '+noise', 'Gaussian', '-depth', '8', file]);
  return file;
};
const small = picture('small.png', 400, 300);
const large = picture('large.png', 6000, 4000);

const editor = await Editor.start({ args: [small, large], program: editorBinary });
try {
  await editor.waitForInterface();
  await waitFor(() => editor.exec('return window.quillavent.documents.length === 2'), { what: 'both pictures', timeout: 120000 });

  // Makes the named picture current and waits until it is drawn; answers its place on the page.
  const show = async (name) => {
    await editor.exec(`const app = window.quillavent; app.selectDocument(app.documents.findIndex((d) => d.name === arguments[0]));`, name);
    return waitFor(() => editor.exec(
      `const app = window.quillavent; const tab = app.documentTabs?.current; const doc = app.getCurrentDoc();
       return !!(doc && doc.name === arguments[0] && tab && tab.doc === doc && tab.imageData && !tab.needsDraw && !doc.dirtyRect) && tab.imageRectInPage();`,
      name), { what: `${name} to be drawn`, timeout: 120000 });
  };
  const smallRect = await show('small.png');


  // Records animation frames and the press until stop(); answers the frames.
  const RECORD = `
    const rec = { frames: [], press: null, on: true, work: [] };
    if (!window.__qvPaintWork) {
      // The page's own work, [start, duration]: the pointer handlers (from
      // the window's capture to its bubble) and the frame pass.
      window.__qvPaintWork = true;
      const app = window.quillavent;
      const note = (t) => window.__qvPaintBench?.work.push([t, performance.now() - t]);
      for (const type of ['pointerdown', 'pointermove', 'pointerup']) {
        let t = 0;
        window.addEventListener(type, () => { t = performance.now(); }, { capture: true });
        window.addEventListener(type, () => note(t));
      }
      const onFrame = app.onFrame;
      app.onFrame = function () { const t = performance.now(); onFrame.call(this); note(t); };
    }
    const tick = (t) => { rec.frames.push(performance.now()); if (rec.on) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    window.addEventListener('pointerdown', () => { rec.press ??= performance.now(); }, { capture: true, once: true });
    window.__qvPaintBench = rec;`;

  // The drag, at the same screen points for both pictures (inside the small one).
  const drag = (moves = MOVES) => {
    const at = (i) => ({
      type: 'pointerMove', duration: i === 0 ? 0 : 20, origin: 'viewport',
      x: Math.round(smallRect.x + 40 + (320 * i) / MOVES), y: Math.round(smallRect.y + 40 + 220 * Math.abs(Math.sin((i / MOVES) * Math.PI))),
    });
    const path = Array.from({ length: moves }, (_, i) => at(i + 1));
    return editor.driver.request('POST', `${editor.session}/actions`, {
      actions: [{ type: 'pointer', id: 'painter', parameters: { pointerType: 'mouse' },
        actions: [at(0), { type: 'pointerDown', button: 0 }, ...path, { type: 'pointerUp', button: 0 }] }],
    });
  };

  // One stroke: answers {ms, longest} from the press to the end of the first
  // frame after the stroke's history entry exists and is drawn.
  const stroke = async () => {
    const entries = await editor.exec('return window.quillavent.getCurrentDoc().history.length');
    await editor.exec(RECORD);
    await drag();
    const end = await editor.call(`
      const [entries] = args;
      const app = window.quillavent;
      const rec = window.__qvPaintBench;
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const t0 = performance.now();
      for (;;) {
        await frame();
        const doc = app.getCurrentDoc();
        if (doc.history.length > entries && !doc.dirtyRect && !app.documentTabs.current.needsDraw) break;
        if (performance.now() > t0 + 60000) throw new Error('the stroke never ended');
      }
      // The end of the frame that drew it: a task after its rendering.
      const drawn = await new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(performance.now()); c.port2.postMessage(0); });
      rec.on = false;
      const frames = rec.frames.filter((t) => t >= rec.press);
      const gaps = [[rec.press, frames[0] ?? drawn]];
      for (let i = 1; i < frames.length; i++) gaps.push([frames[i - 1], frames[i]]);
      gaps.push([frames[frames.length - 1] ?? rec.press, drawn]);
      const [from, to] = gaps.reduce((a, b) => (b[1] - b[0] > a[1] - a[0] ? b : a));
      const work = rec.work.filter(([t]) => t >= from && t < to).reduce((n, [, d]) => n + d, 0);
      return { ms: drawn - rec.press, longest: to - from, work };`, entries);
    if (end.error) throw new Error(end.error);
    return end.value;
  };

  const results = new Map(SIZES.map((d) => [d, { small: [], large: [], smallFrame: [], largeFrame: [], smallWork: [], largeWork: [] }]));
  for (let round = 0; round < ROUNDS; round++) {
    for (const d of SIZES) {
      await useBrush(editor, d);
      for (const [name, key] of [['small.png', 'small'], ['large.png', 'large']]) {
        await show(name);
        const r = await stroke();
        results.get(d)[key].push(r.ms);
        results.get(d)[`${key}Frame`].push(r.longest);
        results.get(d)[`${key}Work`].push(r.work);
      }
    }
  }
  const rows = [];
  for (const d of SIZES) {
    const r = results.get(d);
    const [s, l] = [median(r.small), median(r.large)];
    rows.push([`${d} px stroke (ms)`, l, s, l / s, '≤ 1.1']);
  }
  for (const d of SIZES) {
    const r = results.get(d);
    rows.push([`${d} px longest frame (ms)`, Math.max(...r.largeFrame), Math.max(...r.smallFrame), Math.max(...r.largeFrame) / Math.max(...r.smallFrame), '≤ 50 ms']);
    // The page's own work in the stroke's longest frame (of the round with the longest).
    const [large, small] = [r.largeWork[r.largeFrame.indexOf(Math.max(...r.largeFrame))], r.smallWork[r.smallFrame.indexOf(Math.max(...r.smallFrame))]];
    rows.push(['  the page\'s own work in it (ms)', large, small, large / small, '-']);
  }

  // Undo and redo of the last stroke on the large picture, each requested at
  // the start of a frame before the frame pass runs.
  await show('large.png');
  const step = await editor.call(`
    const app = window.quillavent;
    const { AppEvent, EventType } = await import('/core/events.js');
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const afterRendering = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(performance.now()); c.port2.postMessage(0); });
    const request = (actionKind) => {
      const evt = new AppEvent(EventType.documentAction, true);
      evt.routingChannel = 'EVENT_HISTORY';
      evt.data = { actionKind };
      app.routeDocumentAction(evt);
    };
    // The request runs in a frame callback ahead of the frame pass, which then draws it.
    const timed = (actionKind) => new Promise((resolve) => {
      app.appWindow.stopFrameLoop();
      requestAnimationFrame(() => {
        const t0 = performance.now();
        if (actionKind) request(actionKind);
        afterRendering().then((t1) => resolve(t1 - t0));
      });
      app.appWindow.startFrameLoop(() => app.onFrame());
    });
    const out = { undo: [], redo: [], idle: [], interval: [] };
    for (let i = 0; i < 15; i++) {
      out.undo.push(await timed('h_stepbck'));
      await frame();
      out.redo.push(await timed('h_stepfwd'));
      await frame();
      out.idle.push(await timed(null));
      const a = await new Promise((r) => requestAnimationFrame(r));
      const b = await new Promise((r) => requestAnimationFrame(r));
      out.interval.push(b - a);
    }
    return out;`);
  if (step.error) throw new Error(step.error);
  const interval = median(step.value.interval);
  rows.push(['undo of a 300 px stroke on screen (ms)', median(step.value.undo), interval, median(step.value.undo) / interval, '≤ 1']);
  rows.push(['redo of it on screen (ms)', median(step.value.redo), interval, median(step.value.redo) / interval, '≤ 1']);
  rows.push(['a frame with no change (ms)', median(step.value.idle), interval, median(step.value.idle) / interval, '-']);

  // A press with the 3000 px soft brush, then with the 15 px one, at the
  // middle of the large picture, held until the dab is drawn (events queued
  // behind the press would delay the frame's end): from the press to the end
  // of the first frame after the press has painted, and the engine's time for
  // the dab (the stroke's moveTo). The first press of a brush draws its first
  // stamp; the later ones find it kept.
  await editor.exec(`
    const { BrushStroke } = await import('/features/brush/brush-stroke.js');
    const moveTo = BrushStroke.prototype.moveTo;
    BrushStroke.prototype.moveTo = function (...args) {
      const t = performance.now();
      try { return moveTo.apply(this, args); } finally { window.__qvDabMs = performance.now() - t; }
    };`);
  const press = async () => {
    const r = await show('large.png');
    const [x, y] = [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
    await editor.exec(`
      const history = window.quillavent.getCurrentDoc().history;
      const entries = history.length;
      const rec = window.__qvPress = { ms: null };
      window.addEventListener('pointerdown', () => {
        const t0 = performance.now();
        const check = () => {
          if (!history.changing && history.length === entries) return requestAnimationFrame(check);
          const c = new MessageChannel();
          c.port1.onmessage = () => (rec.ms = performance.now() - t0);
          c.port2.postMessage(0);
        };
        requestAnimationFrame(check);
      }, { capture: true, once: true });`);
    const actions = editor.driver.request('POST', `${editor.session}/actions`, {
      actions: [{ type: 'pointer', id: 'painter', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x, y }, { type: 'pointerDown', button: 0 },
          { type: 'pause', duration: 1500 }, { type: 'pointerUp', button: 0 }] }],
    });
    const ms = await waitFor(() => editor.exec('return window.__qvPress.ms'), { what: 'the dab to show', timeout: 60000 });
    await actions;
    await waitFor(() => editor.exec('return !window.quillavent.getCurrentDoc().history.changing'), { what: 'the press to end' });
    return { ms, dab: await editor.exec('return window.__qvDabMs') };
  };
  // Choosing the brush: the longest frame in the 2 s after it.
  const choose = async (diameter, hardness) => {
    await editor.exec(RECORD);
    await useBrush(editor, diameter, hardness);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    return editor.exec(`
      const rec = window.__qvPaintBench;
      rec.on = false;
      let longest = 0;
      for (let i = 1; i < rec.frames.length; i++) longest = Math.max(longest, rec.frames[i] - rec.frames[i - 1]);
      return longest;`);
  };
  await show('large.png');
  const bigChoice = await choose(3000, 0);
  const coldPress = await press();
  const bigPress = [];
  for (let i = 0; i < ROUNDS; i++) bigPress.push(await press());
  const smallChoice = await choose(15);
  const smallPress = [];
  for (let i = 0; i < ROUNDS; i++) smallPress.push(await press());
  const [big, small] = [median(bigPress.map((p) => p.ms)), median(smallPress.map((p) => p.ms))];
  const bigDab = median(bigPress.map((p) => p.dab));
  rows.push(['3000 px soft brush, press to the frame showing its dab (ms)', big, small, big / small, '≤ 50 ms']);
  rows.push(['  the engine\'s dab in it (ms)', bigDab, big, bigDab / big, '-']);
  rows.push(['  the same, the first press with the brush (ms)', coldPress.ms, small, coldPress.ms / small, '-']);
  rows.push(['  the engine\'s dab in it, its first stamp drawn (ms)', coldPress.dab, coldPress.ms, coldPress.dab / coldPress.ms, '-']);
  rows.push(['  choosing the brush, its tip drawn: longest frame (ms)', bigChoice, smallChoice, bigChoice / smallChoice, '-']);

  printTable(`Painting in the window: 6000 × 4000 against 400 × 300, ${MOVES} pointer moves, ${ROUNDS} rounds`,
    ['figure', '6000 × 4000', 'peer', 'ratio', 'goal'], rows);
  console.log('  peers: the same stroke on the 400 × 300 picture; for undo and redo the frame interval of the same run;');
  console.log('  for the 3000 px press the same press with the 15 px brush, and for the engine\'s dab the press it is part of');
} finally {
  await editor.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
