// The tab strip with more pictures than it can show, driven with the real
// pointer and wheel: every tab can be reached, chosen and closed, the current
// one stays in view, and closing a modified tab asks about closing it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Editor, freshHome, WINDOW_SIZES, waitFor } from './lib/editor.mjs';
import { writePicture } from './lib/menu-fixtures.mjs';
import { dragAcross, pictureDrawn, whitePicture } from './lib/picture.mjs';

const COUNT = 15;
let editor;
before(async () => {
  const home = freshHome();
  const files = Array.from({ length: COUNT }, (_, i) => writePicture(home, `holiday-picture-${String(i + 1).padStart(2, '0')}.png`));
  editor = await Editor.start({ home, args: files, env: { GTK_USE_PORTAL: '0' } });
  await editor.waitForInterface();
  await waitFor(() => editor.exec('return document.querySelectorAll(".qv-doc-tab").length === arguments[0]', COUNT), { what: 'a tab for every picture' });
});
after(() => editor?.stop());

// Each tab as the window shows it: its name, whether it is current, whether
// it lies wholly inside the strip's visible part, and whether the pointer at
// its middle would meet it (nothing covers it); also the arrows' state.
const strip = () =>
  editor.exec(`const scroller = document.querySelector('.qv-tab-scroller');
    const view = scroller.getBoundingClientRect();
    const arrow = (which) => { const b = document.querySelector('.qv-tab-scroll-' + which);
      const r = b.getBoundingClientRect(); return { shown: r.width > 0, disabled: b.disabled, x: r.x + r.width / 2, y: r.y + r.height / 2 }; };
    return { back: arrow('back'), forward: arrow('forward'), scrolled: scroller.scrollLeft,
      overflowing: scroller.scrollWidth > scroller.clientWidth, view: { left: view.left, right: view.right, y: view.y + view.height / 2 },
      tabs: [...scroller.querySelectorAll('.qv-doc-tab')].map((tab) => {
        const r = tab.getBoundingClientRect();
        const inside = r.left >= view.left - 0.5 && r.right <= view.right + 0.5;
        const hit = inside && tab.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));
        const close = tab.querySelector('.qv-doc-tab-close').getBoundingClientRect();
        return { name: tab.querySelector('.qv-doc-tab-label').textContent, current: tab.classList.contains('qv-active'), inside, hit,
          x: r.x + r.width / 2, y: r.y + r.height / 2, closeX: close.x + close.width / 2, closeY: close.y + close.height / 2 };
      }) };`);
const current = () => editor.exec('return quillavent.getCurrentDoc()?.name');
// The strip scrolls smoothly for the wheel: its state is read once it has stopped.
const settled = async () => {
  let last = await strip();
  return waitFor(async () => {
    const now = await strip();
    const still = now.scrolled === last.scrolled;
    last = now;
    return still && now;
  }, { what: 'the strip to stop scrolling' });
};

for (const [width, height] of WINDOW_SIZES) {
  describe(`at ${width} × ${height}`, () => {
    before(() => editor.resizeWindow(width, height));

    test('the current tab is in view, and arrows show that more tabs lie beyond', async () => {
      const s = await settled();
      assert.equal(s.overflowing, true, 'the tabs are wider than the strip');
      const shown = s.tabs.find((t) => t.current);
      assert.ok(shown?.hit, `the current tab ${shown?.name} is wholly in view`);
      assert.ok(s.back.shown && s.forward.shown, 'both arrows show');
      assert.ok(s.tabs.filter((t) => t.inside).length < COUNT, 'some tabs lie beyond the strip');
    });

    test('the wheel over the strip brings the first tab into view, and every tab can be reached with the arrows and chosen', async () => {
      // Each turn of the wheel, or press of an arrow, is waited for until the strip has moved.
      const moved = (before) => waitFor(async () => (await strip()).scrolled !== before.scrolled && settled(), { what: 'the strip to scroll' });
      for (let turn = 0; !(await settled()).tabs[0].inside; turn++) {
        assert.ok(turn < 60, 'the wheel reaches the first tab');
        const s = await strip();
        await editor.pointer((s.view.left + s.view.right) / 2, s.view.y, 'click', '4');
        await moved(s);
      }
      assert.equal((await strip()).back.disabled, true, 'at the start the back arrow has nowhere to go');
      const reached = [];
      for (let i = 0; i < COUNT; i++) {
        let s = await settled();
        for (let step = 0; !s.tabs[i].hit; step++) {
          assert.ok(step < COUNT && !s.forward.disabled, `the forward arrow brings ${s.tabs[i].name} into view`);
          await editor.pointer(s.forward.x, s.forward.y, 'click', '1');
          s = await moved(s);
        }
        await editor.pointer(s.tabs[i].x, s.tabs[i].y, 'click', '1');
        await waitFor(async () => (await current()) === s.tabs[i].name, { what: `${s.tabs[i].name} to be current` });
        reached.push(s.tabs[i].name);
      }
      assert.equal(reached.length, COUNT);
      assert.ok((await strip()).tabs.at(-1).hit, 'the last tab, current now, is in view');
    });
  });
}

describe('closing tabs', () => {
  test('the last tab closes with its cross, and the one before it, current now, is in view', async () => {
    const s = await settled();
    const last = s.tabs.at(-1);
    assert.ok(last.current && last.hit);
    await editor.pointer(last.closeX, last.closeY, 'click', '1');
    await waitFor(async () => (await strip()).tabs.length === COUNT - 1, { what: 'the tab to close' });
    const after = await settled();
    assert.equal(after.tabs.find((t) => t.current)?.name, s.tabs.at(-2).name);
    assert.ok(after.tabs.at(-1).hit);
  });

  test('closing a modified tab asks about closing that document, not about quitting', async () => {
    const white = whitePicture('qv-tab-strip-', 200, 100);
    after(() => white.remove());
    await editor.exec('quillavent.openFilePaths([arguments[0]])', white.file);
    const name = 'white.png';
    const rect = await pictureDrawn(editor, { name });
    await dragAcross(editor, rect, 50, 20, 180);
    await waitFor(() => editor.exec('return quillavent.getCurrentDoc().modified'), { what: 'the picture to be modified' });
    // What the page asks the host, and the window the host shows for it.
    await editor.exec(`window.__asked = [];
      const invoke = window.__QUILLAVENT__.core.invoke;
      window.__QUILLAVENT__.core.invoke = (command, args, ...rest) => {
        if (command === 'confirm_dialog') __asked.push(args);
        return invoke(command, args, ...rest);
      };`);
    const question = async () => {
      const tab = (await settled()).tabs.find((t) => t.current);
      await editor.pointer(tab.closeX, tab.closeY, 'click', '1');
      return waitFor(async () => (await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Close Document$').catch(() => '')).trim(),
        { what: 'the question about closing' });
    };
    const answer = async (dialog, key) => {
      await editor.x('xdotool', 'windowfocus', '--sync', dialog);
      await editor.x('xdotool', 'key', '--clearmodifiers', key);
      await waitFor(async () => (await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Close Document$').catch(() => '')).trim() === '',
        { what: 'the question to go' });
    };
    await answer(await question(), 'Escape');
    assert.deepEqual(await editor.exec('return __asked'), [{ title: 'Close Document', message: `“${name}” has unsaved changes. Close it without saving?` }]);
    assert.equal(await current(), name, 'No keeps the tab');
    await answer(await question(), 'Return');
    await waitFor(async () => !(await strip()).tabs.some((t) => t.name === name), { what: 'the tab to close' });
  });
});
