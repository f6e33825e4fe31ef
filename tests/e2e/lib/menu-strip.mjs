// Choosing a row in the window's menu strip with the pointer, as a user does.
import assert from 'node:assert/strict';
import { waitFor } from './editor.mjs';

// Clicks through the menu strip: the top button with the first label, then
// the row of each further label in the menu it opened last.
export async function chooseMenu(editor, labels) {
  await editor.exec(`document.querySelectorAll('[data-qv-pick]').forEach((e) => e.removeAttribute('data-qv-pick'));
    [...document.querySelectorAll('.qv-topbar-button')].find((b) => b.textContent === arguments[0])?.setAttribute('data-qv-pick', '1');`, labels[0]);
  await editor.click('[data-qv-pick]');
  const popups = () => editor.exec('return quillavent.overlayManager.popups.length');
  for (const [i, label] of labels.slice(1).entries()) {
    await waitFor(async () => (await popups()) > i, { what: `the menu holding ${label}` });
    const found = await editor.exec(`document.querySelectorAll('[data-qv-pick]').forEach((e) => e.removeAttribute('data-qv-pick'));
      const menu = quillavent.overlayManager.popups.at(-1).widget.el;
      const row = [...menu.querySelectorAll(':scope > .qv-menu-row')].find((r) => r.querySelector('.qv-menu-label').textContent === arguments[0]);
      if (row && !row.classList.contains('qv-disabled')) row.setAttribute('data-qv-pick', '1');
      return !!row?.hasAttribute('data-qv-pick');`, label);
    assert.ok(found, `an enabled row "${label}"`);
    await editor.click('[data-qv-pick]');
  }
  await waitFor(async () => (await popups()) === 0, { what: 'the menus to close' });
}
