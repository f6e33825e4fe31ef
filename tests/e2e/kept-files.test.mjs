// What is kept and what opens, in the real window: a good library is kept and a
// corrupt one is not (its notice names it); the kept one comes back after a
// restart and goes for good once deleted in Edit > Resource Manager; fonts open
// as fonts; a contour edited in the contour editor holds the moved point, also
// in the library exported from it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { createCurvePoint } from '../../src/engine/compositing/tone-curves.js';
import { ContourParser } from '../../src/features/layer-styles/contour-file.js';
import { engineForTests } from '../js/helpers/engine.mjs';
import { Editor, freshHome, root, waitFor } from './lib/editor.mjs';
import { answerFileChooser } from './lib/file-chooser.mjs';
import { answerKeepQuestion, managerRows, openResourceManager } from './lib/resource-manager.mjs';

await engineForTests();

const FAILED = 'An error occurred while processing this file.';

const state = (editor) =>
  editor.exec(`const d = window.quillavent.appData;
    return { gradients: d.gradientPresets.length, brushes: d.brushPresets.list.length, contours: d.contourPresets.length,
      swatches: d.swatchPresets.map((n) => n[0]), kept: [...d.startupResourceStore.storedFiles.keys()],
      fonts: (d.fontRegistry?.fonts ?? []).map((f) => f.postscriptName),
      toasts: [...document.querySelectorAll('.qv-toast')].map((t) => t.textContent) };`);

describe('kept files, fonts and contours', () => {
  const home = freshHome();
  const files = path.join(home.dir, 'files');
  fs.mkdirSync(files);
  const put = (name, bytes) => {
    fs.writeFileSync(path.join(files, name), bytes);
    return path.join(files, name);
  };
  const good = put('good.grd', fs.readFileSync(path.join(root, 'src/resources/basic/extra_gradients.grd')));
  const brushes = fs.readFileSync(path.join(root, 'src/resources/startup/brushes.abr'));
  const broken = put('broken.abr', brushes.subarray(0, brushes.length >> 1));
  const ttf = put('mono.ttf', fs.readFileSync(path.join(root, 'tests/data/fonts/DejaVuSansMono-Oblique.ttf')));
  const otf = put('lobster.otf', fs.readFileSync(path.join(root, 'tests/data/fonts/LobsterTwo-Italic.otf')));
  const ramp = {
    classID: 'ShpC',
    Nm: { t: 'TEXT', v: 'Ramp' },
    Crv: { t: 'VlLs', v: [createCurvePoint(0, 0, true), createCurvePoint(128, 100, true), createCurvePoint(255, 255, true)] },
  };
  const shc = put('ramp.shc', ContourParser.serialize([ramp]));
  const folder = path.join(home.env.XDG_DATA_HOME, 'app.quillavent', 'resources');
  const inFolder = () => (fs.existsSync(folder) ? fs.readdirSync(folder).sort() : []);
  // Clears a field and types the text into it, as a user does.
  const fill = async (selector, text) => {
    const id = Object.values(await editor.find(selector))[0];
    await editor.driver.request('POST', `${editor.session}/element/${id}/clear`, {});
    if (text) await editor.driver.request('POST', `${editor.session}/element/${id}/value`, { text });
  };
  let editor;
  after(async () => {
    await editor?.stop();
    fs.rmSync(home.dir, { recursive: true, force: true });
  });

  test('a good and a corrupt library opened with yes: only the good one is kept, the corrupt one is named', async () => {
    editor = await Editor.start({ home, args: [good, broken] });
    await editor.waitForInterface();
    await answerKeepQuestion(editor, 'Return');
    await waitFor(() => inFolder().includes('good.grd'), { what: 'the kept library' });
    const s = await waitFor(async () => {
      const now = await state(editor);
      return now.toasts.includes(`broken.abr: ${FAILED}`) && now;
    }, { what: 'the notice naming the corrupt file' });
    assert.deepEqual(inFolder(), ['good.grd']);
    assert.deepEqual(s.kept, ['good.grd']);
    assert.ok(fs.readFileSync(path.join(folder, 'good.grd')).equals(fs.readFileSync(good)));
    await editor.stop({ keepHome: true });
    editor = null;
  });

  test('after a restart the good one is back and nothing fails; deleted in the resource manager, it is gone', async () => {
    editor = await Editor.start({ home });
    await editor.waitForInterface();
    const s = await waitFor(async () => {
      const now = await state(editor);
      return now.gradients === 16 + 30 && now;
    }, { what: 'the kept gradients' });
    assert.deepEqual(s.kept, ['good.grd']);
    await openResourceManager(editor);
    const rows = await managerRows(editor);
    assert.deepEqual(rows.kept, [['good.grd', 'Gradient', `${(fs.statSync(good).size / 1024).toFixed(1)} KB`]]);
    assert.deepEqual((await state(editor)).toasts, []);
    await editor.click('.resmgr-kept .resmgr-row[data-name="good.grd"] .resmgr-delete');
    await waitFor(() => inFolder().length === 0, { what: 'the file to be deleted' });
    const emptied = await waitFor(async () => {
      const now = await managerRows(editor);
      return now.kept.length === 0 && now;
    }, { what: 'the row to go' });
    assert.deepEqual(emptied.empty, ['No files are kept.', 'No fonts are open.']);
    await editor.stop({ keepHome: true });
    editor = null;

    editor = await Editor.start({ home });
    await editor.waitForInterface();
    await waitFor(async () => (await state(editor)).gradients === 16, { what: 'the seed gradients' });
    assert.deepEqual((await state(editor)).kept, []);
  });

  test('a .ttf and an .otf open as fonts, listed in the resource manager, and nothing speaks of swatches', async () => {
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [ttf, otf]);
    await answerKeepQuestion(editor, 'Return');
    const s = await waitFor(async () => {
      const now = await state(editor);
      return now.fonts.length === 2 && inFolder().length === 2 && now;
    }, { what: 'both fonts, kept' });
    assert.deepEqual(s.fonts, ['DejaVuSansMono-Oblique', 'LobsterTwo-Italic']);
    assert.deepEqual(s.swatches, ['Default']);
    assert.ok(s.toasts.every((t) => !/swatch|error/i.test(t)), s.toasts.join(' | '));
    await openResourceManager(editor);
    const rows = await managerRows(editor);
    assert.deepEqual(rows.fonts, [
      ['DejaVu Sans Mono Oblique', 'DejaVuSansMono-Oblique', 'mono.ttf'],
      ['Lobster Two Italic', 'LobsterTwo-Italic', 'lobster.otf'],
    ]);
    assert.deepEqual(rows.kept.map(([name, kind]) => [name, kind]), [['mono.ttf', 'Font'], ['lobster.otf', 'Font']]);
  });

  test('a script is kept under its name plus ".jsx", a name the host refuses keeps nothing, and a kept one opens back', async () => {
    await editor.exec(`window.quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: 'script' })`);
    await waitFor(() => editor.exec('return !!document.querySelector(\'.qv-dialog[data-route="script"]\')'), { what: 'the script dialog' });
    const before = inFolder();
    await fill('.script-body .qv-text-input input', 'con');
    await fill('.script-body .script-text', 'alert("hello")');
    await editor.click('.script-actions button');
    await waitFor(async () => (await state(editor)).toasts.some((t) => t === 'This name cannot be used: invalid resource name "con.jsx"'),
      { what: 'the refusal' });
    assert.deepEqual(inFolder(), before);
    await fill('.script-body .qv-text-input input', 'tidy');
    await editor.click('.script-actions button');
    await waitFor(() => inFolder().includes('tidy.jsx'), { what: 'the kept script' });
    // A later refusal takes back what the earlier save said.
    const status = () => editor.exec('return document.querySelector(".script-status").textContent');
    assert.equal(await status(), 'Saved as “tidy.jsx”.');
    await fill('.script-body .qv-text-input input', 'con');
    await editor.click('.script-actions button');
    await waitFor(async () => (await status()) === '', { what: 'the old status to go' });
    assert.equal(fs.readFileSync(path.join(folder, 'tidy.jsx'), 'utf8'), 'alert("hello")');
    assert.ok(!(await state(editor)).kept.includes('con.jsx'));
    await fill('.script-body .script-text', '');
    await editor.click('.script-list .resmgr-row[data-name="tidy.jsx"] .script-open');
    assert.equal(await editor.exec('return document.querySelector(".script-body .script-text").value'), 'alert("hello")');
    await editor.click('.qv-dialog[data-route="script"] .qv-dialog-close');
  });

  test('a contour library: a point dragged in the contour editor is in the store and in the serialised library', async () => {
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [shc]);
    await waitFor(async () => (await managerRows(editor)).contours.at(-1) === 'Ramp', { what: 'the contour in the list' });
    const index = (await state(editor)).contours - 1;
    await editor.click(`.resmgr-contours .resmgr-row[data-index="${index}"] .resmgr-edit`);
    await waitFor(() => editor.exec('return !!document.querySelector(\'.qv-dialog[data-route="contoureditor"]\')'), { what: 'the contour editor' });
    // The graph maps input 0-255 left to right and output 0-255 bottom to top.
    const box = await editor.exec(`const r = document.querySelector('.contour-graph').getBoundingClientRect();
      return { left: r.left, top: r.top };`);
    const spot = (x, y) => ({ x: Math.round(box.left + 10 + (x * 256) / 255), y: Math.round(box.top + 10 + ((255 - y) * 256) / 255) });
    const from = spot(128, 100);
    const to = spot(128, 160);
    await editor.driver.request('POST', `${editor.session}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', duration: 0, origin: 'viewport', x: from.x, y: from.y },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerMove', duration: 100, origin: 'viewport', x: to.x, y: to.y },
        { type: 'pointerUp', button: 0 },
      ] }],
    });
    const points = () => editor.exec(`return quillavent.appData.contourPresets.at(-1).Crv.v.map((p) => [p.v.Hrzn.v, p.v.Vrtc.v, p.v.Cnty.v]);`);
    const moved = await waitFor(async () => {
      const p = await points();
      return p[1][1] !== 100 && p;
    }, { what: 'the point to move' });
    assert.deepEqual(moved.map(([x]) => x), [0, 128, 255]);
    assert.ok(Math.abs(moved[1][1] - 160) <= 1, `output ${moved[1][1]}`);
    assert.equal(await editor.exec(`return document.querySelector('.contour-fields .qv-text-input:nth-child(2) input').value`), String(moved[1][1]));
    // A typed input past the next point's is placed there, and the editor says so.
    const message = () => editor.exec('return document.querySelector(".contour-message").textContent');
    await fill('.contour-fields .qv-text-input:nth-child(1) input', '300');
    const placed = await waitFor(async () => {
      const p = await points();
      return p[1][0] === 255 && p;
    }, { what: 'the point at its limit' });
    assert.equal(await message(), 'Input can be 0 to 255 here, so 300 became 255.');
    await fill('.contour-fields .qv-text-input:nth-child(1) input', '128');
    await waitFor(async () => (await points())[1][0] === 128, { what: 'the point back' });
    assert.equal(await message(), '');
    assert.deepEqual(placed.map(([x]) => x), [0, 255, 255]);
    // The library as the export writes it, from the page's own store.
    const { value: bytes } = await editor.call(`const { ContourParser } = await import('./features/layer-styles/contour-file.js');
      return Array.from(ContourParser.serialize(quillavent.appData.contourPresets));`);
    const back = ContourParser.parse(Uint8Array.from(bytes));
    assert.equal(back.length, 31);
    assert.deepEqual(back.at(-1).Crv.v.map((p) => [p.v.Hrzn.v, p.v.Vrtc.v, p.v.Cnty.v]), moved);
    assert.equal(back.at(-1).Nm.v, 'Ramp');

    // Export Contours in the editor, through the host's Save dialog: the file on disk holds the moved point.
    const exported = path.join(files, 'edited.shc');
    await editor.click('.qv-dialog[data-route="contoureditor"] .contour-actions button');
    await answerFileChooser(editor, 'Save', exported);
    await waitFor(() => fs.existsSync(exported), { what: 'the exported file' });
    const onDisk = await waitFor(() => {
      try {
        return ContourParser.parse(new Uint8Array(fs.readFileSync(exported)));
      } catch {
        return null;
      }
    }, { what: 'the whole exported library' });
    assert.equal(onDisk.length, 31);
    assert.equal(onDisk.at(-1).Nm.v, 'Ramp');
    assert.deepEqual(onDisk.at(-1).Crv.v.map((p) => [p.v.Hrzn.v, p.v.Vrtc.v, p.v.Cnty.v]), moved);

    // A contour of no points says how to start one; one of 10,000 is shown and left alone.
    const show = (points) => editor.exec(`const contour = { classID: 'ShpC', Nm: { t: 'TEXT', v: 'Odd' },
        Crv: { t: 'VlLs', v: arguments[0].map(([x, y]) => ({ t: 'Objc', v: { classID: 'CrPt', Hrzn: { t: 'doub', v: x },
          Vrtc: { t: 'doub', v: y }, Cnty: { t: 'bool', v: true } } })) } };
      window.__oddContour = contour;
      quillavent.dialogs.get('contoureditor').setContour(contour);
      return document.querySelector('.contour-message').textContent;`, points);
    const click = async (x, y) => {
      const at = spot(x, y);
      await editor.driver.request('POST', `${editor.session}/actions`, {
        actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
          { type: 'pointerMove', duration: 0, origin: 'viewport', x: at.x, y: at.y },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }],
      });
    };
    const oddPoints = () => editor.exec('return window.__oddContour.Crv.v.length');
    assert.equal(await show([]), 'This contour has no points: click the graph to add one.');
    await click(60, 200);
    await waitFor(async () => (await oddPoints()) === 1, { what: 'the first point' });
    const many = Array.from({ length: 10000 }, (_, i) => [Math.floor(i / 40), i % 256]);
    assert.equal(await show(many),
      'This contour has 10000 points, more than the 256 the editor can place: it is shown but cannot be changed.');
    await click(60, 200);
    assert.equal(await oddPoints(), 10000);
  });
});
