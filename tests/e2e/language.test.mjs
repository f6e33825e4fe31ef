// The interface language in the real window: chosen through the menu strip,
// shown at once, and kept for the next start.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { appDataDir, Editor, freshHome, waitFor } from './lib/editor.mjs';
import { decodePng } from './lib/png.mjs';

const ENGLISH = ['File', 'Edit', 'Image', 'Layer', 'Select', 'Filter', 'View', 'Window', 'More'];
const GERMAN = ['Datei', 'Bearbeiten', 'Bild', 'Ebene', 'Auswahl', 'Filter', 'Ansicht', 'Fenster', 'Mehr'];

const titles = (editor) => editor.exec(`return [...document.querySelectorAll('.qv-topbar-button')].map((b) => b.textContent)`);
const openPopups = (editor) => editor.exec('return quillavent.overlayManager.popups.length');

// The rows of the innermost popup: label, and the text at the right when there is one.
const shownRows = (editor) =>
  editor.exec(`const menu = quillavent.overlayManager.popups.at(-1).widget.el;
    return [...menu.querySelectorAll(':scope > .qv-menu-row')].map((el) =>
      [el.querySelector('.qv-menu-check').textContent, el.querySelector('.qv-menu-label').textContent,
        el.querySelector('.qv-menu-right').textContent].filter(Boolean).join(' | '));`);

// Clicks, with the pointer, the label of the menu row that reads exactly this text.
async function choose(editor, label) {
  const el = await editor.driver.request('POST', `${editor.session}/element`,
    { using: 'xpath', value: `//span[contains(@class, 'qv-menu-label') and . = ${JSON.stringify(label)}]` });
  await editor.driver.request('POST', `${editor.session}/element/${Object.values(el)[0]}/click`, {});
}

async function openLanguageMenu(editor, languageLabel) {
  await editor.click('.qv-topbar-button[data-menu-index="8"]');
  await waitFor(async () => (await openPopups(editor)) === 1, { what: 'the More menu' });
  await choose(editor, languageLabel);
  await waitFor(async () => (await openPopups(editor)) === 2, { what: 'the language submenu' });
}

test('More > Language > Deutsch puts the strip in German, and the next start comes up in German', async () => {
  const home = freshHome();
  const first = await Editor.start({ home });
  let languages;
  try {
    await first.waitForInterface();
    assert.deepEqual(await titles(first), ENGLISH);
    languages = await first.exec('return I18N_DATA.languages');
    assert.equal(languages.length, 40);

    await openLanguageMenu(first, 'Language');
    const rows = await shownRows(first);
    assert.equal(rows.length, 41);
    assert.equal(rows[0], '✓ | English | en');
    assert.equal(rows.at(-1), 'Create translation');
    // Every language by its own name with its code; which follow English depends on the browser's preferences.
    assert.deepEqual(rows.slice(1, 40).map((r) => r.split(' | ')).sort(), languages.slice(1).map((l) => [l.name, l.code]).sort());

    await choose(first, 'Deutsch');
    await waitFor(async () => (await titles(first)).join() === GERMAN.join(), { what: 'the German menu titles' });
    assert.equal(await openPopups(first), 0, 'choosing a language closes the menus');
    assert.equal(await first.exec('return document.documentElement.lang'), 'de');
    const file = path.join(appDataDir(home), 'settings.json');
    await waitFor(() => fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8')).language === 'de', { what: 'the language in the settings' });

    await openLanguageMenu(first, 'Sprache');
    const ticked = (await shownRows(first)).filter((r) => r.startsWith('✓'));
    assert.deepEqual(ticked, ['✓ | Deutsch | de']);
  } finally {
    await first.stop({ keepHome: true });
  }

  const second = await Editor.start({ home });
  try {
    await second.waitForInterface();
    assert.deepEqual(await titles(second), GERMAN);
    const state = await second.call(`const { Locale } = await import('/core/i18n/locale.js');
      return { code: Locale.getCurrentLanguageCode(), firstFrame: I18N_DATA.activeCode, lang: document.documentElement.lang };`);
    assert.deepEqual(state.value, { code: 'de', firstFrame: 'de', lang: 'de' });
    await openLanguageMenu(second, 'Sprache');
    assert.deepEqual((await shownRows(second)).filter((r) => r.startsWith('✓')), ['✓ | Deutsch | de']);
  } finally {
    await second.stop();
  }
});

test('More > Language draws every language name with real glyphs, none as the box of a missing one', async () => {
  const editor = await Editor.start();
  try {
    await editor.waitForInterface();
    await openLanguageMenu(editor, 'Language');
    const { names, font } = await editor.exec(`const labels = [...quillavent.overlayManager.popups.at(-1).widget.el.querySelectorAll('.qv-menu-label')];
      return { names: labels.map((l) => l.textContent).filter((n) => n !== 'Create translation'), font: getComputedStyle(labels[0]).font };`);
    assert.equal(names.length, 40);
    // Each character of the names alone in a cell, in the labels' font, after
    // a cell of a character no font has: what a missing glyph draws.
    const characters = [...new Set(names.join('').replace(/\s/g, ''))];
    const cells = await editor.exec(`const [characters, font] = arguments;
      const grid = document.createElement('div');
      grid.style.cssText = 'position: fixed; left: 0; top: 0; z-index: 2147483647; display: flex; flex-wrap: wrap; width: 1280px; background: #fff; color: #000';
      for (const ch of ['\\u{10FFFD}', ...characters]) {
        const cell = document.createElement('span');
        cell.textContent = ch;
        cell.style.cssText = 'display: block; width: 32px; height: 32px; overflow: hidden; font: ' + font;
        // The font shorthand sets the line height too; every cell gets the same.
        cell.style.lineHeight = '32px';
        grid.append(cell);
      }
      document.documentElement.append(grid);
      return [...grid.children].map((c) => { const r = c.getBoundingClientRect(); return [Math.round(r.x), Math.round(r.y)]; });`, characters, font);
    await editor.call('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
    const shot = decodePng(await editor.screenshotPng());
    const cellPixels = ([x0, y0]) => {
      const out = [];
      for (let y = y0; y < y0 + 32; y++) for (let x = x0; x < x0 + 32; x++) out.push(shot.pixel(x, y).join());
      return out.join(' ');
    };
    const missing = cellPixels(cells[0]);
    const blank = Array(32 * 32).fill('255,255,255').join(' ');
    const boxed = characters.filter((ch, i) => [missing, blank].includes(cellPixels(cells[i + 1])));
    const unreadable = names.filter((name) => boxed.some((ch) => name.includes(ch)));
    assert.deepEqual(unreadable, [], `drawn as missing glyphs: ${boxed.join(' ')}`);
  } finally {
    await editor.stop();
  }
});
