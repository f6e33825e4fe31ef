// Menus and tray icons the page builds through the shell's services; a chosen
// native item reaches the page as a menu action.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';

describe('the menu and tray services', () => {
  let editor;
  before(async () => {
    editor = await Editor.start();
  });
  after(() => editor?.stop());

  test('a window menu built item by item sends its item path when chosen', async () => {
    const { value } = await editor.call(`
      const m = window.__QUILLAVENT__.menu.call;
      const size = await m('new', { kind: 'MenuItem', id: 'qv/menu/1/18', text: 'Image &Size', accelerator: 'Alt+CmdOrCtrl+KeyI' });
      const snap = await m('new', { kind: 'Check', id: 'qv/menu/1/19', text: 'Snap', checked: true });
      const image = await m('new', { kind: 'Submenu', text: '&Image' });
      await m('append', { rid: image, items: [snap] });
      await m('prepend', { rid: image, items: [size] });
      const bar = await m('new', { kind: 'Menu', items: [image] });
      const loop = await m('append', { rid: image, items: [bar] }).then(() => 'accepted', (e) => e);
      window.__seen = [];
      await window.__QUILLAVENT__.event.listen('quillavent:menu-action', (ev) => __seen.push(ev.payload));
      await m('set_as_window_menu', { rid: bar });
      await m('set_enabled', { rid: snap, enabled: false });
      return { items: (await m('items', { rid: image })).map((i) => i.id), found: (await m('get', { rid: bar, id: 'qv/menu/1/19' })) === snap,
               enabled: await m('is_enabled', { rid: snap }), text: await m('text', { rid: size }), loop };`);
    assert.deepEqual(value, { items: ['qv/menu/1/18', 'qv/menu/1/19'], found: true, enabled: false, text: 'Image &Size',
                              loop: 'a menu cannot hold itself' });
    await editor.x('xdotool', 'windowfocus', '--sync', await editor.xWindowId());
    await editor.x('xdotool', 'key', '--delay', '100', 'F10', 'Down', 'Return');
    await waitFor(async () => (await editor.exec('return __seen.length')) > 0, { what: 'the menu action' });
    assert.deepEqual(await editor.exec('return __seen'), [{ path: [1, 18] }]);
  });

  test('tray icons are made, found by id and removed', async () => {
    const { value } = await editor.call(`
      const t = window.__QUILLAVENT__.tray.call;
      const rid = await t('new', { id: 'status', tooltip: 'Quillavent' });
      await t('set_tooltip', { rid, tooltip: 'Busy' });
      await t('set_visible', { rid, visible: false });
      const found = await t('get_by_id', { id: 'status' });
      const removed = await t('remove_by_id', { id: 'status' });
      return { same: found === rid, removed, after: await t('get_by_id', { id: 'status' }) };`);
    assert.deepEqual(value, { same: true, removed: true, after: null });
  });
});
