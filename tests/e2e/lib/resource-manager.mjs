// The library-keeping dialogs as a user meets them: the host's keep question
// and Edit > Resource Manager with its lists.
import { waitFor } from './editor.mjs';

// The host's keep question, a GTK dialog titled for the resource manager.
export async function answerKeepQuestion(editor, key) {
  const out = await waitFor(async () => (await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Resource Manager$')).trim(),
    { what: 'the keep question' });
  const dialog = out.split('\n')[0];
  await editor.x('xdotool', 'windowfocus', '--sync', dialog);
  await editor.x('xdotool', 'key', '--clearmodifiers', key);
}

// Edit > Resource Manager through the menu strip, as a user opens it.
export async function openResourceManager(editor) {
  await editor.click('.qv-topbar-button[data-menu-index="1"]');
  await waitFor(() => editor.exec(`document.querySelectorAll('[data-qv-row]').forEach((e) => e.removeAttribute('data-qv-row'));
    const menu = quillavent.overlayManager.popups.at(-1)?.widget.el;
    const row = menu && [...menu.querySelectorAll(':scope > .qv-menu-row')]
      .find((r) => r.querySelector('.qv-menu-label').textContent.startsWith('Resource Manager'));
    row?.setAttribute('data-qv-row', '1');
    return !!row;`), { what: 'the Resource Manager row' });
  await editor.click('[data-qv-row]');
  await waitFor(() => editor.exec('return !!document.querySelector(\'.qv-dialog[data-route="resmgr"]\')'), { what: 'the resource manager' });
}

// The resource manager's lists as the user reads them.
export const managerRows = (editor) =>
  editor.exec(`const dlg = document.querySelector('.qv-dialog[data-route="resmgr"]');
    const rows = (section) => [...dlg.querySelectorAll('.resmgr-' + section + ' .resmgr-row')]
      .map((r) => [...r.querySelectorAll('span')].map((s) => s.textContent));
    return { kept: rows('kept'), fonts: rows('fonts'), contours: rows('contours').map(([name]) => name),
      empty: [...dlg.querySelectorAll('.resmgr-empty')].map((e) => e.textContent) };`);
