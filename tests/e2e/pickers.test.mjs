// The preset pickers and the library panels in the real window, as a user
// works them: a brush library opened from disk shows in the brush picker,
// its sampled tip paints unlike the round launch brush, a swatch sets the
// colour strokes have, an action file shows its sets, actions and steps, and
// the exported brush store opens again with the same presets.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { getEngine } from '../../src/core/wasm-engine.js';
import { engineForTests } from '../js/helpers/engine.mjs';
import { Editor, root, waitFor } from './lib/editor.mjs';
import { answerFileChooser } from './lib/file-chooser.mjs';
import { dragAcross, pictureDrawn, whitePicture } from './lib/picture.mjs';
import { decodePng } from './lib/png.mjs';

await engineForTests();
const fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-pickers-'));
after(() => fs.rmSync(fixtures, { recursive: true, force: true }));
const fixture = (name) => {
  const file = path.join(fixtures, name);
  fs.copyFileSync(path.join(root, 'tests/data/presets', name), file);
  return file;
};
const SAMPLED = 'Bobbys Brush 743';

// The keep question a library opened from disk asks; answered no.
async function declineKeeping(editor) {
  const dialog = await waitFor(async () => {
    const out = await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Resource Manager$').catch(() => '');
    return out.trim().split('\n')[0];
  }, { what: 'the keep question' });
  await editor.x('xdotool', 'windowfocus', '--sync', dialog);
  await editor.x('xdotool', 'key', '--clearmodifiers', 'Escape');
  await waitFor(async () => !(await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Resource Manager$').catch(() => '')).trim(),
    { what: 'the keep question to close' });
}

const brushNames = (editor) => editor.exec('return quillavent.appData.brushPresets.list.map((e) => e.v.Nm.v)');

// Window > the panel's row, with the pointer.
async function openPanelFromWindowMenu(editor, label, panelId) {
  await editor.click('.qv-topbar-button[data-menu-index="7"]');
  const marked = await waitFor(() => editor.exec(`const menu = quillavent.overlayManager.popups.at(-1)?.widget.el;
    const row = menu && [...menu.querySelectorAll(':scope > .qv-menu-row')].find((r) => r.querySelector('.qv-menu-label').textContent === arguments[0]);
    row?.setAttribute('data-qv-pick', '1');
    return !!row;`, label), { what: `the Window menu row ${label}` });
  assert.ok(marked);
  await editor.click('[data-qv-pick]');
  await waitFor(() => editor.exec(`return !!document.querySelector('.qv-panel[data-panel-id="${panelId}"]')?.isConnected`), { what: `the ${label} panel` });
}

// Opens the brush picker with a click and waits until its first screen is drawn.
async function openBrushPicker(editor) {
  await editor.exec('quillavent.overlayManager.removeAllPopups()');
  await editor.click('.qv-brush-button');
  return waitFor(() => editor.exec(`const picker = document.querySelector('.qv-picker[data-popup-type="BRUSHES"]');
    if (!picker?.isConnected) return null;
    const body = picker.querySelector('.qv-picker-body').getBoundingClientRect();
    const cells = [...picker.querySelectorAll('.qv-picker-cell')].filter((c) => c.getBoundingClientRect().bottom <= body.bottom);
    const ready = cells.length > 0 && cells.every((c) => c.dataset.drawn === '1');
    return ready && cells.map((c) => ({ name: c.title, index: Number(c.dataset.index), ...c.querySelector('canvas').getBoundingClientRect().toJSON() }));`),
  { what: 'the brush picker\u2019s thumbnails' });
}

async function closePopups(editor) {
  await editor.keys('\uE00C');
  await waitFor(() => editor.exec('return quillavent.overlayManager.popups.length === 0'), { what: 'the picker to close' });
}

async function chooseBrush(editor, name) {
  const cells = await openBrushPicker(editor);
  const cell = cells.find((c) => c.name === name);
  assert.ok(cell, `the picker shows ${name}`);
  await editor.click(`.qv-picker[data-popup-type="BRUSHES"] .qv-picker-cell[data-index="${cell.index}"]`);
  await waitFor(async () => (await editor.exec('return quillavent.appData.brushPresets.activeBrushPreset?.Nm.v')) === name, { what: `${name} to be the brush` });
  await closePopups(editor);
}

// Drags across the picture and waits until the stroke is in the layer.
async function drag(editor, rect, y, x0, x1) {
  const sum = 'return quillavent.getCurrentDoc().layers[0].buffer.reduce((s, v, i) => s + v * (i % 7), 0)';
  const stamp = await editor.exec(sum);
  await dragAcross(editor, rect, y, x0, x1);
  await waitFor(async () => (await editor.exec(sum)) !== stamp, { what: 'the stroke to land' });
}

// The layer's pixels of column x from y0 to y1.
const column = (editor, x, y0, y1) =>
  editor.exec(`const l = quillavent.getCurrentDoc().layers[0]; const [x, y0, y1] = arguments; const out = [];
    for (let y = y0; y < y1; y++) { const i = ((y - l.rect.y) * l.rect.width + x - l.rect.x) * 4; out.push(Array.from(l.buffer.subarray(i, i + 4))); }
    return out;`, x, y0, y1);
const painted = (px) => px[0] < 250 || px[1] < 250 || px[2] < 250;

describe('brushes and swatches', () => {
  let editor;
  let rect;
  const library = fixture('brushes-sample-and-pattern.abr');
  const picture = whitePicture('qv-pickers-picture-', 400, 400);
  const exported = path.join(fixtures, 'exported', 'my-brushes.abr');
  fs.mkdirSync(path.dirname(exported));

  before(async () => {
    editor = await Editor.start({ args: [library, picture.file], env: { GTK_USE_PORTAL: '0' } });
    await editor.waitForInterface();
    await declineKeeping(editor);
    await waitFor(async () => (await brushNames(editor)).includes(SAMPLED) && (await brushNames(editor)).length > 19, { what: 'the library and the seeds' });
    rect = await pictureDrawn(editor);
    assert.equal(rect.scale, 1);
  });
  after(async () => {
    await editor?.stop();
    picture.remove();
  });

  test('the brush picker shows every brush of the store, its tips drawn and told apart', async () => {
    await openPanelFromWindowMenu(editor, 'Brush', 7);
    const cells = await openBrushPicker(editor);
    assert.deepEqual(cells.map((c) => c.name).sort(), [...(await brushNames(editor))].sort());
    // The thumbnails are in; the screenshot is of a frame drawn after them.
    await editor.call('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
    const shot = decodePng(await editor.screenshotPng());
    // Each thumbnail as the window shows it: the share of dark pixels.
    const ink = (c) => {
      let dark = 0;
      let all = 0;
      for (let y = Math.ceil(c.y); y < c.y + c.height - 12; y++) {
        for (let x = Math.ceil(c.x); x < c.x + c.width; x++) {
          const [r, g, b] = shot.pixel(x, y);
          all++;
          if (r + g + b < 384) dark++;
        }
      }
      return dark / all;
    };
    const byName = Object.fromEntries(cells.map((c) => [c.name, ink(c)]));
    for (const [name, share] of Object.entries(byName)) assert.ok(share > 0, `${name} shows a tip`);
    // The 112-pixel sampled tip fills its cell; the 15-pixel round ones hardly do.
    assert.ok(byName[SAMPLED] > 4 * byName['Hard Round'], JSON.stringify(byName));
    assert.ok(new Set(Object.values(byName).map((v) => v.toFixed(3))).size > 5, 'the tips look different');
    // The picker stays clear of the sidebar's icon strip, and its button's
    // hover text, which would sit over the picker's header, is gone while it is open.
    const place = await editor.exec(`return { picker: document.querySelector('.qv-picker[data-popup-type="BRUSHES"]').getBoundingClientRect().right,
      strip: document.querySelector('.qv-sidebar-strip').getBoundingClientRect().left, hover: document.querySelector('.qv-brush-button').title }`);
    assert.ok(place.picker <= place.strip, JSON.stringify(place));
    assert.equal(place.hover, '');
    await closePopups(editor);
    assert.notEqual(await editor.exec(`return document.querySelector('.qv-brush-button').title`), '');
  });

  test('the sampled tip paints another stroke than a default round brush', async () => {
    await chooseBrush(editor, 'Hard Round');
    await drag(editor, rect, 340, 40, 360);
    await chooseBrush(editor, SAMPLED);
    await drag(editor, rect, 80, 40, 360);
    // Each column crosses one stroke: the sampled tip scatters its dabs well
    // beyond its 112 pixels, the round one keeps to its 15.
    const round = (await column(editor, 200, 290, 400)).filter(painted).length;
    const sampled = (await column(editor, 200, 0, 220)).filter(painted).length;
    assert.ok(round > 0 && round < 25, `round stroke ${round} px high`);
    assert.ok(sampled > 60, `sampled stroke ${sampled} px high`);
  });

  test('choosing a swatch sets the colour the next stroke has', async () => {
    await editor.click('.qv-panel-tab[data-panel-id="1"]');
    await waitFor(() => editor.exec(`return !!document.querySelector('.qv-swatch-chip[title="Red"]')?.isConnected`), { what: 'the swatches' });
    await editor.click('.qv-swatch-chip[title="Red"]');
    assert.equal(await editor.exec('return quillavent.appData.foregroundColor'), 0xff0000);
    await chooseBrush(editor, 'Hard Round');
    await drag(editor, rect, 250, 40, 360);
    const middle = await column(editor, 200, 246, 255);
    for (const px of middle) assert.deepEqual(px.slice(0, 3), [255, 0, 0]);
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });

  test('the exported brush store opens again with the same presets', async () => {
    const before = await brushNames(editor);
    await openBrushPicker(editor);
    await editor.click('.qv-picker[data-popup-type="BRUSHES"] .qv-picker-export');
    await answerFileChooser(editor, 'Save', exported);
    await waitFor(() => fs.existsSync(exported), { what: 'the exported file' });
    await waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === 'Saved my-brushes.abr.')`), { what: 'the saved notice' });
    assert.deepEqual(getEngine().parseBrushFile(fs.readFileSync(exported)).list.map((e) => e.v.Nm.v), before);
    await editor.stop();

    // A fresh start holds the defaults and seeds; the exported library comes after them.
    editor = await Editor.start({ args: [exported] });
    await editor.waitForInterface();
    await declineKeeping(editor);
    const launch = before.filter((name) => name !== SAMPLED);
    const reopened = await waitFor(async () => {
      const names = await brushNames(editor);
      return names.length === launch.length + before.length && names;
    }, { what: 'the exported library' });
    // The seeds and the opened file arrive independently: the exported
    // presets are one run, in their order, somewhere after the defaults.
    const at = reopened.findIndex((_, i) => i >= 5 && before.every((name, k) => reopened[i + k] === name));
    assert.ok(at >= 5, JSON.stringify(reopened));
    assert.deepEqual([...reopened.slice(0, at), ...reopened.slice(at + before.length)].sort(), [...launch].sort());
  });
});

describe('the Actions panel', () => {
  let editor;
  const file = fixture('actions-bjango.atn');
  const [set] = getEngine().parseActionFile(fs.readFileSync(file));
  before(async () => {
    editor = await Editor.start({ args: [file] });
    await editor.waitForInterface();
    await declineKeeping(editor);
    await waitFor(() => editor.exec('return quillavent.appData.actionSets.length === 1'), { what: 'the action set' });
  });
  after(() => editor?.stop());

  const rows = () => editor.exec(`return [...document.querySelectorAll('.qv-actions-row')].map((r) => [r.dataset.path,
    r.querySelector('.qv-actions-label').textContent, r.querySelector('.qv-actions-enabled')?.checked ?? null])`);

  test('shows the set and its actions; an action opens on its steps with their ticks', async () => {
    await openPanelFromWindowMenu(editor, 'Actions', 11);
    if (set.expanded === false) await editor.click('.qv-actions-row[data-path="0"] .qv-actions-arrow');
    const shown = await waitFor(async () => {
      const r = await rows();
      return r.length > 1 && r;
    }, { what: 'the actions' });
    assert.deepEqual(shown, [['0', 'Bjango Actions', null], ...set.children.map((a, i) => [`0/${i}`, a.name, null])]);
    const index = set.children.findIndex((a) => a.name === 'Add Colour Blindness Testing');
    await editor.click(`.qv-actions-row[data-path="0/${index}"] .qv-actions-arrow`);
    const steps = await waitFor(async () => {
      const r = (await rows()).filter(([p]) => p.startsWith(`0/${index}/`));
      return r.length > 0 && r;
    }, { what: 'the steps' });
    assert.deepEqual(steps, set.children[index].children.map((s, i) => [`0/${index}/${i}`, s.eventClassName || s.uf, s.enabled]));
    // A tick unticked by the pointer disables that step.
    await editor.click(`.qv-actions-row[data-path="0/${index}/0"] .qv-actions-enabled`);
    assert.equal(await editor.exec(`return quillavent.appData.actionSets[0].children[${index}].children[0].enabled`), false);
  });

  test('the buttons stay in view above the list when the list scrolls', async () => {
    const place = await editor.exec(`const list = document.querySelector('.qv-actions-list');
      list.scrollTop = list.scrollHeight;
      const panel = document.querySelector('.qv-actions-panel').getBoundingClientRect();
      const play = document.querySelector('.qv-actions-button[data-command="play"]');
      const r = play.getBoundingClientRect();
      return { scrolls: list.scrollHeight > list.clientHeight, scrolled: list.scrollTop > 0,
        inside: r.top >= panel.top && r.bottom <= panel.bottom, hit: play.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)) };`);
    assert.deepEqual(place, { scrolls: true, scrolled: true, inside: true, hit: true });
    await editor.exec(`document.querySelector('.qv-actions-list').scrollTop = 0`);
  });

  test('playing an action whose steps nothing here performs names them in one notice', async () => {
    const index = set.children.findIndex((a) => a.name === 'Create White Background');
    await editor.click(`.qv-actions-row[data-path="0/${index}"] .qv-actions-label`);
    await editor.click('.qv-actions-button[data-command="play"]');
    const expected = [...new Set(set.children[index].children.filter((s) => s.enabled).map((s) => s.eventClassName || s.uf))];
    await waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === arguments[0])`,
      `Not performed in this editor: ${expected.join(', ')}`), { what: 'the notice' });
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });

  test('the selected action is renamed, moved and deleted with the panel\u2019s buttons', async () => {
    const names = () => editor.exec('return quillavent.appData.actionSets[0].children.map((a) => a.name)');
    const before = await names();
    await editor.click('.qv-actions-row[data-path="0/0"] .qv-actions-label');
    await editor.click('.qv-actions-button[data-command="rename"]');
    await waitFor(() => editor.exec('return document.activeElement?.classList.contains("qv-actions-rename")'), { what: 'the name field' });
    await editor.keys('Snap On\uE007');
    await waitFor(async () => (await names())[0] === 'Snap On', { what: 'the new name' });
    assert.equal(await editor.exec('return document.querySelector(\'.qv-actions-row[data-path="0/0"] .qv-actions-label\').textContent'), 'Snap On');
    await editor.click('.qv-actions-button[data-command="down"]');
    assert.deepEqual((await names()).slice(0, 2), [before[1], 'Snap On']);
    await editor.click('.qv-actions-button[data-command="delete"]');
    assert.deepEqual(await names(), [before[1], ...before.slice(2)]);
    assert.equal(await editor.exec('return document.querySelector(".qv-actions-row.qv-chosen")?.dataset.path'), '0/1');
  });

  test('a malformed step and a swatch store of another shape each give one notice and change nothing', async () => {
    await editor.exec(`window.__errors = []; const error = console.error;
      console.error = (...a) => { __errors.push(a.join(' ')); error.apply(console, a); };`);
    const index = set.children.findIndex((a) => a.name === 'Enlarge Canvas');
    const at = await editor.exec(`const actions = quillavent.appData.actionSets[0].children;
      const i = actions.findIndex((a) => a.name === arguments[0]);
      actions[i].children[0].actionDescriptor = { classID: 'canvasSize', Wdth: 640 };
      return i;`, set.children[index].name);
    await editor.click(`.qv-actions-row[data-path="0/${at}"] .qv-actions-label`);
    await editor.click('.qv-actions-button[data-command="play"]');
    const step = set.children[index].children[0];
    await waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === arguments[0])`,
      `The step \u201c${step.eventClassName}\u201d cannot be played: its record is malformed.`), { what: 'the malformed step notice' });

    const odd = [{ h: 1, l: 2, O: 3 }, 'not a swatch'];
    await editor.exec(`quillavent.appData.swatchPresets = arguments[0];
      quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'SWATCHES' });`, odd);
    await waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === 'Some swatches could not be read and are not shown.')`),
      { what: 'the swatch notice' });
    assert.deepEqual(await editor.exec('return quillavent.appData.swatchPresets'), odd);
    assert.deepEqual(await editor.exec('return [window.__errors, window.quillaventDiagnostics.uncaughtErrors]'), [[], []]);
  });
});
