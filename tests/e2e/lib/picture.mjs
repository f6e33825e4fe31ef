// A picture open in the editor, as the painting tests use it: a plain white
// PNG made for the test, waiting until it is drawn, and dragging the pointer
// across it as a hand does.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { waitFor } from './editor.mjs';
import { decodePng } from './png.mjs';

// A folder for a test file's pictures, and a white one of that size in it.
export function whitePicture(prefix, width, height) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const file = path.join(dir, 'white.png');
  execFileSync('convert', ['-size', `${width}x${height}`, 'xc:white', file]);
  return { file, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// Until the current picture (the one named, when a name is given) is drawn
// with nothing stale; answers where it sits on the page.
export const pictureDrawn = (editor, { name = null, timeout } = {}) =>
  waitFor(
    () =>
      editor.exec(
        `const app = window.quillavent; const tab = app.documentTabs?.current; const doc = app.getCurrentDoc();
         return !!(doc && (arguments[0] === null || doc.name === arguments[0]) && tab && tab.doc === doc && tab.imageData
           && !tab.needsDraw && !doc.dirtyRect) && tab.imageRectInPage();`,
        name,
      ),
    { what: `${name ?? 'the picture'} to be drawn`, timeout },
  );

// Takes screenshots until mismatchOf(shot) answers nothing, for a bounded
// time (the window can show a frame after the page drew it); fails with its
// last answer, which says what differed.
export async function assertScreen(editor, mismatchOf, what = 'the screen') {
  let mismatch = null;
  try {
    await waitFor(async () => !(mismatch = mismatchOf(decodePng(await editor.screenshotPng()))), { timeout: 10000, interval: 200, what });
  } catch {
    assert.fail(mismatch ?? 'no screenshot matched');
  }
}

// Presses at (fromX, y) of the picture drawn at rect, moves to (toX, y) in
// steps of 10 pixels, 20 ms each, and releases.
export function dragAcross(editor, rect, y, fromX, toX) {
  const at = (x) => ({ type: 'pointerMove', duration: 20, origin: 'viewport', x: Math.round(rect.x + x), y: Math.round(rect.y + y) });
  const moves = [];
  for (let x = fromX + 10; x <= toX; x += 10) moves.push(at(x));
  return editor.driver.request('POST', `${editor.session}/actions`, {
    actions: [{
      type: 'pointer', id: 'painter', parameters: { pointerType: 'mouse' },
      actions: [{ ...at(fromX), duration: 0 }, { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }],
    }],
  });
}

// Makes the default round brush, at a diameter and (when given) a hardness,
// the one the next stroke paints with.
export async function useBrush(editor, diameter, hardness = null) {
  const r = await editor.call(
    `const { BrushPresetUtil } = await import('/features/brush/brush-presets.js');
     const preset = JSON.parse(JSON.stringify(BrushPresetUtil.defaultBrushPreset));
     preset.Brsh.v.diameter.v.val = args[0];
     if (args[1] !== null) preset.Brsh.v.Hrdn.v.val = args[1];
     window.quillavent.appData.brushPresets.activeBrushPreset = preset;`,
    diameter,
    hardness,
  );
  assert.equal(r.error, undefined, r.error);
}

