// Every dialog the menus open, and every dialog of the catalogue, at the
// window's first size and at its smallest, measured as the window lays them
// out: inside the window, their buttons wholly inside them and not cut by a
// scrolling part, nothing cut at the side, every label on one line, the
// parameters of an editor one to a line, and the buttons of one row alike.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { WINDOW_SIZES, waitFor } from './lib/editor.mjs';
import { startWithPicture } from './lib/menu-fixtures.mjs';

let editor;
before(async () => {
  editor = await startWithPicture();
});
after(() => editor?.stop());

// Each way in: a menu row that opens a dialog, by its index path and labels,
// or a dialog route of the catalogue.
const waysIn = () =>
  editor.call(`const { services } = await import('/ui/shell/app-extensions.js');
    const { Locale } = await import('/core/i18n/locale.js');
    const out = [];
    const walk = (items, actions, path, labels) => items.forEach((item, i) => {
      const here = [...labels, Locale.get(Array.isArray(item.name) ? item.name[0] : item.name)];
      if (item.sub) walk(item.sub, actions[i].sub, [...path, i], here);
      else if (item.opensDialog) out.push({ path: [...path, i], label: here.join(' > ') });
    });
    services.menus.MenuBar.data.forEach((top, t) => walk(top.items, top.menuActions, [t], [Locale.get(top.name)]));
    for (const route of quillavent.dialogs.routes()) out.push({ route, label: 'route ' + route });
    return out;`).then((r) => r.value);

// Opens the dialog one way in, as that row or route does, and answers the
// dialog's title and what is wrong with how the window shows it, or null when
// no dialog opened (the row says it is not available here).
const openAndMeasure = (way) =>
  editor.call(`const way = args[0];
    for (const d of [...quillavent.dialogHost.openDialogs]) d.close();
    if (way.route) quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: way.route });
    else {
      const { services } = await import('/ui/shell/app-extensions.js');
      const m = await import('/ui/menu/menu-action-dispatch.js');
      m.dispatchMenuActionDescriptor(quillavent, m.resolveMenuBarAction(services.menus.MenuBar.data, way.path));
    }
    await new Promise((r) => setTimeout(r, 0));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const dialog = quillavent.dialogHost.topDialog();
    if (!dialog) return null;
    const faults = [];
    const inside = (r, b) => r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5;
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
    const name = (el) => (el.textContent.trim() || el.title || el.getAttribute('aria-label') || el.className).slice(0, 40);
    const box = dialog.el.getBoundingClientRect();
    if (!inside(box, { left: 0, top: 0, right: innerWidth, bottom: innerHeight })) faults.push('the dialog leaves the window');
    // The parts that clip what they hold.
    const clipping = [...dialog.el.querySelectorAll('*')].filter((el) => getComputedStyle(el).overflowX !== 'visible' || getComputedStyle(el).overflowY !== 'visible');
    for (const button of dialog.el.querySelectorAll('button')) {
      if (!shown(button) || button.closest('[role=list]')) continue;
      const r = button.getBoundingClientRect();
      const cutBy = clipping.find((c) => c.contains(button) && c !== button && !inside(r, c.getBoundingClientRect()));
      if (!inside(r, box)) faults.push('button ' + name(button) + ' is not wholly inside the dialog');
      else if (cutBy) faults.push('button ' + name(button) + ' is cut by ' + cutBy.className);
      else if (!button.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2))) faults.push('button ' + name(button) + ' is covered');
    }
    for (const el of clipping) {
      if (shown(el) && el.scrollWidth > el.clientWidth + 1) faults.push(el.className + ' is cut at the side (' + el.scrollWidth + ' for ' + el.clientWidth + ')');
    }
    for (const label of dialog.el.querySelectorAll('.qv-control-label')) {
      if (shown(label) && label.textContent && label.getClientRects().length > 1) faults.push('label ' + name(label) + ' wraps');
    }
    for (const editor of dialog.el.querySelectorAll('.qv-descriptor-parameters, .qv-parameter-group')) {
      const rows = [...editor.children].filter((c) => c.matches('.qv-control') && shown(c)).map((c) => c.getBoundingClientRect());
      rows.forEach((r, i) => { if (i > 0 && r.top < rows[i - 1].bottom - 0.5) faults.push('two parameters share a line'); });
    }
    for (const row of dialog.el.querySelectorAll('.qv-dialog-actions')) {
      const heights = new Set([...row.querySelectorAll('button')].filter(shown).map((b) => Math.round(b.getBoundingClientRect().height)));
      if (heights.size > 1) faults.push('the buttons of one row differ in height: ' + [...heights].join(', '));
    }
    // An editor that says its parameters can be set shows them.
    if (dialog.session && dialog.editor && dialog.session.descriptor && dialog.editor.el.querySelectorAll('input, select, button').length === 0)
      faults.push('no parameter is shown');
    const controls = dialog.el.querySelector('.print-controls');
    return { title: dialog.titleEl.textContent, faults,
      printColumnScrolls: controls ? controls.scrollHeight > controls.clientHeight + 1 : null };`, way).then((r) => {
    if (r.error) throw new Error(`${way.label}: ${r.error}`);
    return r.value;
  });

for (const [width, height] of WINDOW_SIZES) {
  describe(`at ${width} × ${height}`, () => {
    before(() => editor.resizeWindow(width, height));
    after(() => editor.exec('for (const d of [...quillavent.dialogHost.openDialogs]) d.close();'));

    test('every dialog fits the window, with its buttons whole and its fields whole and one to a line', async () => {
      const faults = [];
      const seen = new Map();
      for (const way of await waysIn()) {
        const measured = await openAndMeasure(way);
        if (!measured) continue;
        seen.set(way.label, measured);
        for (const fault of measured.faults) faults.push(`${way.label}: ${fault}`);
      }
      assert.deepEqual(faults, []);
      for (const label of ['Filter > Sharpen > Unsharp Mask', 'Image > Adjustments > Levels', 'Image > Adjustments > Colour Lookup',
        'File > Print', 'route resmgr', 'route script', 'route exlut', 'route contoureditor']) {
        assert.ok(seen.has(label), `${label} among ${[...seen.keys()].join(', ')}`);
      }
      // At the first size the print settings show whole, without scrolling.
      if (width === 1440) assert.equal(seen.get('File > Print').printColumnScrolls, false);
    });
  });
}
