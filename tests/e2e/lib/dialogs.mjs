// The editor's own dialogs as a user meets them: whether one is showing, by
// its route, and a click on one of its buttons, found by its text.
import assert from 'node:assert/strict';

export const dialogSelector = (route) => `.qv-dialog[data-route="${route}"]`;

export const dialogOpen = (editor, route) => editor.exec(`return !!document.querySelector('${dialogSelector(route)}')`);

export async function clickDialogButton(editor, route, text) {
  const found = await editor.exec(`document.querySelectorAll('[data-qv-pick]').forEach((e) => e.removeAttribute('data-qv-pick'));
    const b = [...document.querySelectorAll('${dialogSelector(route)} button')].find((e) => e.textContent.trim() === arguments[0]);
    b?.setAttribute('data-qv-pick', '1'); return !!b;`, text);
  assert.ok(found, `the ${text} button of ${route}`);
  await editor.click('[data-qv-pick]');
}
