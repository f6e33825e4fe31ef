// Menus inside the window at its first size and at its smallest: every menu
// and every submenu the user can open with a picture open stays on screen,
// and every row of the tallest one, More > Language, can be reached with the
// real pointer and wheel.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { WINDOW_SIZES, waitFor } from './lib/editor.mjs';
import { startWithPicture } from './lib/menu-fixtures.mjs';

let editor;
before(async () => {
  editor = await startWithPicture();
});
after(() => editor?.stop());

const popups = () => editor.exec('return quillavent.overlayManager.popups.length');

// Marks the row of the popup at that depth (its index among the rows) for a click.
const markRow = (depth, index) =>
  editor.exec(`document.querySelectorAll('[data-qv-row]').forEach((e) => e.removeAttribute('data-qv-row'));
    const rows = quillavent.overlayManager.popups[arguments[0]].widget.el.querySelectorAll(':scope > .qv-menu-row');
    rows[arguments[1]].setAttribute('data-qv-row', '1');`, depth, index);

// The popup at that depth: its box, whether it scrolls, and its rows that open
// a submenu and can be opened, with their labels.
const popupAt = (depth) =>
  editor.exec(`const el = quillavent.overlayManager.popups[arguments[0]].widget.el;
    const r = el.getBoundingClientRect();
    const rows = [...el.querySelectorAll(':scope > .qv-menu-row')];
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: innerWidth, height: innerHeight,
      scrolls: el.scrollHeight > el.clientHeight,
      branches: rows.flatMap((row, i) => row.classList.contains('qv-menu-row-branch') && !row.classList.contains('qv-disabled')
        ? [[i, row.querySelector('.qv-menu-label').textContent]] : []) };`, depth);

const pointer = (x, y, ...then) => editor.pointer(x, y, ...then);

for (const [width, height] of WINDOW_SIZES) {
  describe(`at ${width} × ${height}`, () => {
    before(() => editor.resizeWindow(width, height));

    test('every menu and submenu that can be opened stays inside the window', async () => {
      const outside = [];
      const seen = [];
      const walk = async (depth, where) => {
        const box = await popupAt(depth);
        seen.push(where);
        if (box.left < 0 || box.top < 0 || box.right > box.width || box.bottom > box.height) outside.push({ where, ...box });
        for (const [index, label] of box.branches) {
          await markRow(depth, index);
          await editor.click('[data-qv-row]');
          await waitFor(async () => (await popups()) === depth + 2, { what: `${where} > ${label}` });
          await walk(depth + 1, `${where} > ${label}`);
          await editor.exec('quillavent.overlayManager.closeFloatingOverlay({ overlayWidget: quillavent.overlayManager.popups.at(-1).widget })');
        }
      };
      const titles = await editor.exec(`return [...document.querySelectorAll('.qv-topbar-button')].map((b) => b.textContent)`);
      for (const [index, title] of titles.entries()) {
        await editor.exec('quillavent.overlayManager.removeAllPopups()');
        await editor.click(`.qv-topbar-button[data-menu-index="${index}"]`);
        await waitFor(async () => (await popups()) === 1, { what: title });
        await walk(0, title);
      }
      await editor.exec('quillavent.overlayManager.removeAllPopups()');
      assert.deepEqual(outside, []);
      for (const menu of ['Layer > New Adjustment Layer', 'Filter > Blur', 'Window > More', 'More > Language', 'More > Theme']) {
        assert.ok(seen.includes(menu), `${menu} among ${seen.join(', ')}`);
      }
    });

    test('every row of More > Language can be reached with the pointer, and the last languages chosen', async () => {
      await editor.click('.qv-topbar-button[data-menu-index="8"]');
      await waitFor(async () => (await popups()) === 1, { what: 'More' });
      await markRow(0, 0);
      await editor.click('[data-qv-row]');
      await waitFor(async () => (await popups()) === 2, { what: 'Language' });
      assert.equal((await popupAt(1)).scrolls, true, 'the menu is taller than the window and scrolls');
      const rowBox = (i) => editor.exec(`const menu = quillavent.overlayManager.popups[1].widget.el;
        const row = menu.querySelectorAll(':scope > .qv-menu-row')[arguments[0]];
        const m = menu.getBoundingClientRect(), r = row.getBoundingClientRect();
        return { label: row.querySelector('.qv-menu-label').textContent, top: r.top, bottom: r.bottom, x: r.left + r.width / 2, y: r.top + r.height / 2,
          menuTop: m.top + menu.clientTop, menuBottom: m.top + menu.clientTop + menu.clientHeight, menuX: m.left + m.width / 2,
          count: menu.querySelectorAll(':scope > .qv-menu-row').length, scrollTop: menu.scrollTop }`, i);
      // The wheel scrolls smoothly: a row's place is read once the menu has stopped.
      const settledRowBox = async (i) => {
        let last = await rowBox(i);
        return waitFor(async () => {
          const now = await rowBox(i);
          const still = now.scrollTop === last.scrollTop;
          last = now;
          return still && now;
        }, { what: 'the menu to stop scrolling' });
      };
      const hovered = (i, box) => editor.exec(`const row = quillavent.overlayManager.popups[1].widget.el.querySelectorAll(':scope > .qv-menu-row')[arguments[0]];
        return arguments[2] < innerHeight && row.matches(':hover') && row.contains(document.elementFromPoint(arguments[1], arguments[2]));`,
      i, box.x, box.y);
      const unreachable = [];
      const { count } = await rowBox(0);
      for (let i = 0; i < count; i++) {
        let reached = false;
        let box;
        for (let attempt = 0; !reached && attempt < 40; attempt++) {
          box = await settledRowBox(i);
          if (box.top < box.menuTop || box.bottom > box.menuBottom) {
            // The wheel turns, over the menu, towards the row.
            await pointer(box.menuX, (box.menuTop + box.menuBottom) / 2, 'click', box.top < box.menuTop ? '4' : '5');
            await waitFor(async () => (await rowBox(i)).scrollTop !== box.scrollTop, { what: `the menu to scroll towards ${box.label}` });
            continue;
          }
          await pointer(box.x, box.y);
          reached = await waitFor(() => hovered(i, box), { what: `the pointer over ${box.label}`, timeout: 3000 }).then(() => true, () => false);
        }
        if (!reached) unreachable.push(box.label);
      }
      assert.deepEqual(unreachable, []);
      // The language near the end is chosen with a click where it shows.
      const vietnamese = await editor.exec(`return [...quillavent.overlayManager.popups[1].widget.el.querySelectorAll(':scope > .qv-menu-row')]
        .findIndex((r) => r.querySelector('.qv-menu-label').textContent === 'Tiếng Việt')`);
      const box = await rowBox(vietnamese);
      assert.ok(box.top >= box.menuTop && box.bottom <= box.menuBottom, 'Tiếng Việt is in view after the last rows');
      await pointer(box.x, box.y, 'click', '1');
      const language = () => editor.call(`const { Locale } = await import('/core/i18n/locale.js'); return Locale.getCurrentLanguageCode()`);
      await waitFor(async () => (await language()).value === 'vi', { what: 'the interface in Vietnamese' });
      await editor.call(`const { Locale } = await import('/core/i18n/locale.js');
        quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'CHANGE_LANGUAGE', lang: Locale.findLanguageIndex('en') });
        await new Promise((r) => setTimeout(r, 0));`);
      await waitFor(() => editor.exec(`return document.querySelector('.qv-topbar-button').textContent === 'File'`), { what: 'English again' });
    });
  });
}
