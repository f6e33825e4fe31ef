// Shortcuts and the tool option strip in the real window: keys pressed on the
// X display reach the page as a user's would, perform the rows the menus show
// them on, and stay in the text fields that have the focus; a right-click on
// an option bar opens its menu at the pointer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';
import { writePicture } from './lib/menu-fixtures.mjs';

let editor;
let windowId;
before(async () => {
  editor = await Editor.start({ env: { GTK_USE_PORTAL: '0' } });
  await editor.waitForInterface();
  windowId = await editor.xWindowId();
  await editor.exec(`window.__heard = [];
    for (const type of ['uiDispatch', 'documentAction', 'historyGrouped'])
      quillavent.on(type, (e) => __heard.push({ type: e.type, channel: e.routingChannel, kind: e.data?.dispatchKind ?? e.data?.actionKind ?? e.data?.uf }));
    // Every toast shown, also after it has gone.
    window.__toasts = [];
    new MutationObserver((changes) => changes.forEach((c) => c.addedNodes.forEach((n) => __toasts.push(n.textContent))))
      .observe(document.querySelector('.qv-toast-host'), { childList: true });`);
});
after(() => editor?.stop());
afterEach(() => editor.exec(`quillavent.overlayManager.removeAllPopups(); __heard.length = 0;`));

// Real key presses into the editor's window, one chord after the other.
const press = async (...chords) => {
  await editor.x('xdotool', 'windowfocus', '--sync', windowId);
  await editor.x('xdotool', 'key', '--clearmodifiers', '--delay', '40', ...chords);
};
// What was sent, leaving out the requests that open and close menus.
const heard = () => editor.exec(`return __heard.filter((e) => !['showFloatingOverlay', 'closeFloatingOverlay',
  'removeScrollableOverlayPopups'].includes(e.kind))`);
const rulers = () => editor.exec('return quillavent.appData.rulers');
const toasts = (text) => editor.exec(`return __toasts.filter((t) => t === arguments[0]).length`, text);
const openPopups = () => editor.exec('return quillavent.overlayManager.popups.length');

// The rows of the innermost popup: label, right text, "(off)" when greyed.
const shownRows = () =>
  editor.exec(`const menu = quillavent.overlayManager.popups.at(-1).widget.el;
    return [...menu.querySelectorAll(':scope > .qv-menu-row')].map((el) => {
      const text = (sel) => el.querySelector(sel).textContent;
      return [text('.qv-menu-check'), text('.qv-menu-label'), text('.qv-menu-right')].filter(Boolean).join(' | ') +
        (el.classList.contains('qv-disabled') ? ' (off)' : '');
    });`);

describe('shortcuts', () => {
  test('Ctrl+O opens the host Open dialog', async () => {
    await press('ctrl+o');
    const dialog = await waitFor(
      async () => (await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Open Image$').catch(() => '')).trim().split('\n')[0],
      { what: 'the Open Image dialog' });
    assert.deepEqual(await heard(), [{ type: 'uiDispatch', channel: null, kind: 'pickLocalFiles' }]);
    await editor.x('xdotool', 'windowfocus', '--sync', dialog);
    await editor.x('xdotool', 'key', '--clearmodifiers', 'Escape');
    await waitFor(async () => !(await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Open Image$').catch(() => '')).trim(),
      { what: 'the dialog to close' });
  });

  test('Ctrl+R toggles the rulers, and View shows the tick', async () => {
    assert.equal(await rulers(), false);
    await press('ctrl+r');
    await waitFor(rulers, { what: 'the rulers on' });
    await editor.click('.qv-topbar-button[data-menu-index="6"]');
    await waitFor(openPopups, { what: 'the View menu' });
    assert.ok((await shownRows()).includes('✓ | Rulers | Ctrl + R'));
    // Pressed while the menu is open, the shortcut still runs and the menu closes.
    await press('ctrl+r');
    await waitFor(async () => (await rulers()) === false, { what: 'the rulers off' });
    assert.equal(await openPopups(), 0);
  });

  test('Ctrl+K opens Preferences, one dialog however often it is pressed', async () => {
    const shown = () => editor.exec(`return document.querySelectorAll('.qv-dialog[data-route="preferences"]').length`);
    await press('ctrl+k');
    await waitFor(async () => (await shown()) === 1, { what: 'the Preferences dialog' });
    await press('ctrl+k');
    await waitFor(async () => (await heard()).length === 2, { what: 'the second press' });
    assert.deepEqual((await heard()).map((e) => e.kind), ['dispatchAppDialogRouter', 'dispatchAppDialogRouter']);
    assert.equal(await shown(), 1);
    await editor.exec(`quillavent.dialogs.get('preferences').close()`);
  });

  test('Ctrl++ says every time that Zoom In is not available here, in one toast', async () => {
    writePicture(editor.home, 'zoom.png');
    await editor.exec(`quillavent.openFilePaths([arguments[0]])`, `${editor.home.dir}/zoom.png`);
    await waitFor(() => editor.exec('return quillavent.getCurrentDoc()?.name === "zoom.png"'), { what: 'the picture' });
    const notice = 'Zoom In is not available in this editor.';
    const shown = () => editor.exec(`return [...document.querySelectorAll('.qv-toast:not(.qv-toast-leaving)')]
      .filter((t) => t.textContent === arguments[0]).length`, notice);
    await press('ctrl+plus');
    await waitFor(async () => (await toasts(notice)) === 1, { what: 'the notice' });
    await press('ctrl+plus', 'ctrl+plus');
    await waitFor(async () => (await toasts(notice)) === 3, { what: 'the notice said again' });
    assert.equal(await shown(), 1, 'one toast, not a stack');
    // Once it has gone, the next press brings it back.
    await waitFor(async () => (await shown()) === 0, { what: 'the notice to go' });
    await press('ctrl+plus');
    await waitFor(async () => (await shown()) === 1, { what: 'the notice again' });
    await editor.call('await quillavent.closeDocument(0)');
  });

  test("a greyed row's shortcut does nothing", async () => {
    // No document: Save and Deselect are greyed; Ctrl+R after them shows they were read.
    await press('ctrl+s', 'ctrl+d', 'ctrl+r');
    await waitFor(rulers, { what: 'the rulers on' });
    assert.deepEqual(await heard(), [{ type: 'uiDispatch', channel: null, kind: 'openResourcePresetPopup' }]);
    await press('ctrl+r');
    await waitFor(async () => (await rulers()) === false, { what: 'the rulers off' });
  });

  test("keys typed into the print dialog's fields stay there", async () => {
    writePicture(editor.home);
    await editor.exec(`quillavent.openFilePaths([arguments[0]])`, `${editor.home.dir}/picture.png`);
    await waitFor(() => editor.exec('return quillavent.getCurrentDoc()?.name'), { what: 'the picture' });
    await editor.exec(`quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: 'print' })`);
    await waitFor(() => editor.exec(`return !!document.querySelector('.qv-dialog[data-route="print"] input[type=text]')`), { what: 'the print dialog' });
    await editor.exec(`__heard.length = 0; document.querySelectorAll('[data-qv-field]').forEach((e) => e.removeAttribute('data-qv-field'));
      document.querySelector('.qv-dialog[data-route="print"] input[type=text]').setAttribute('data-qv-field', '1')`);
    await editor.click('[data-qv-field]');
    // Select the text, type over it, try shortcuts, then take the last letter back.
    await press('ctrl+a', 'q', '2', 'ctrl+r', 'ctrl+o', 'Delete', 'ctrl+c', 'End', 'BackSpace');
    await waitFor(() => editor.exec(`return document.querySelector('[data-qv-field]').value === 'q'`), { what: 'the typed text' });
    assert.equal(await rulers(), false);
    assert.deepEqual(await heard(), []);
    // Out of the field the same keys are shortcuts again.
    await editor.exec(`document.activeElement.blur()`);
    await press('ctrl+r');
    await waitFor(rulers, { what: 'the rulers on' });
    await press('ctrl+r');
    await waitFor(async () => (await rulers()) === false, { what: 'the rulers off' });
    await editor.exec(`quillavent.dialogs.get('print').close()`);
  });
});

describe('rows without their dialog', () => {
  test('choosing one names it in a notice, each time', async () => {
    // A document is open (the print dialog's test opened one), so Edit > Stroke is enabled.
    const notice = 'Stroke is not available in this editor.';
    for (let i = 1; i <= 2; i++) {
      await editor.click('.qv-topbar-button[data-menu-index="1"]');
      await waitFor(openPopups, { what: 'Edit' });
      await editor.exec(`document.querySelectorAll('[data-qv-row]').forEach((e) => e.removeAttribute('data-qv-row'));
        [...quillavent.overlayManager.popups[0].widget.el.querySelectorAll('.qv-menu-row')]
          .find((r) => r.querySelector('.qv-menu-label').textContent === 'Stroke...').setAttribute('data-qv-row', '1')`);
      await editor.click('[data-qv-row]');
      await waitFor(async () => (await heard()).length === i, { what: `choice ${i}` });
      await waitFor(async () => (await toasts(notice)) === i, { what: `notice ${i}` });
    }
  });
});

describe('the tool option strip', () => {
  const strip = () => editor.exec(`return document.querySelector('.qv-tool-options .qv-tool-choose').textContent`);
  const chooseTool = async (label) => {
    await editor.click('.qv-tool-choose');
    await waitFor(openPopups, { what: 'the tool list' });
    await editor.exec(`document.querySelectorAll('[data-qv-row]').forEach((e) => e.removeAttribute('data-qv-row'));
      const menu = quillavent.overlayManager.popups.at(-1).widget.el;
      [...menu.querySelectorAll('.qv-menu-row')].find((r) => r.querySelector('.qv-menu-label').textContent === arguments[0])
        .setAttribute('data-qv-row', '1');`, label);
    await editor.click('[data-qv-row]');
    await waitFor(async () => (await strip()) === `${label} ▾`, { what: `${label} in the strip` });
  };
  // A right-click of the X pointer at a point of the page.
  const rightClick = (x, y) => editor.pointer(x, y, 'click', '3');
  const barPoint = () => editor.exec(`const r = document.querySelector('.qv-option-bar').getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]`);
  const menuCorner = () => editor.exec(`const r = quillavent.overlayManager.popups.at(-1).widget.el.getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top)]`);

  test('with no tool chosen the brush bar shows; the selection tool shows the ten-row Select menu at the pointer', async () => {
    await editor.call('await quillavent.closeDocument(0)');
    assert.equal(await strip(), 'Brush ▾');
    await chooseTool('Rectangle Select');
    assert.equal(await editor.exec('return quillavent.appData.activeToolId'), 'TOOL_RECT_SELECT');
    const [x, y] = await barPoint();
    await rightClick(x, y);
    await waitFor(openPopups, { what: 'the Select menu' });
    assert.deepEqual(await menuCorner(), [x + 2, y + 1]);
    // No document: what needs one is greyed, and nothing is thrown.
    assert.deepEqual(await shownRows(), ['All | Ctrl + A', 'Deselect | Ctrl + D (off)', 'Inverse | Shift+Ctrl + I (off)',
      'Refine Edge... (off)', 'Colour Range...', 'Modify | ▸', 'Transform Selection (off)', 'Quick Mask Mode | Q (off)',
      'Free Transform | Alt+Ctrl + T', 'Save Selection']);
    assert.equal(await editor.exec(`return !!document.querySelector('.qv-error-bar')`), false);
  });

  test('its Free Transform row chooses that tool, whose bar opens the Free Transform menu for it', async () => {
    const [x, y] = await barPoint();
    await rightClick(x, y);
    await waitFor(openPopups, { what: 'the Select menu' });
    await editor.exec(`document.querySelectorAll('[data-qv-row]').forEach((e) => e.removeAttribute('data-qv-row'));
      [...quillavent.overlayManager.popups.at(-1).widget.el.querySelectorAll('.qv-menu-row')][8].setAttribute('data-qv-row', '1')`);
    await editor.click('[data-qv-row]');
    await waitFor(async () => (await strip()) === 'Free Transform ▾', { what: 'the Free Transform bar' });
    await rightClick(x + 40, y);
    await waitFor(openPopups, { what: 'the Free Transform menu' });
    assert.deepEqual(await menuCorner(), [x + 42, y + 1]);
    assert.deepEqual(await shownRows(), ['Again | Shift+Alt+Ctrl + T', 'Scale', 'Rotate', 'Distort', 'Perspective', 'Warp (off)',
      'Rotate 90° ↻', 'Rotate 90° ↺', 'Rotate 180°', 'Flip Horizontally', 'Flip Vertically']);
    await editor.exec(`document.querySelectorAll('[data-qv-row]').forEach((e) => e.removeAttribute('data-qv-row'));
      [...quillavent.overlayManager.popups.at(-1).widget.el.querySelectorAll('.qv-menu-row')][6].setAttribute('data-qv-row', '1')`);
    await editor.click('[data-qv-row]');
    await waitFor(async () => (await heard()).some((e) => e.type === 'documentAction'), { what: 'the rotation' });
    assert.deepEqual((await heard()).filter((e) => e.type === 'documentAction'), [{ type: 'documentAction', channel: 'TOOL_FREE_TRANSFORM', kind: 'rot' }]);
    await chooseTool('Brush');
    assert.equal(await editor.exec('return quillavent.appData.activeToolId'), 'TOOL_BRUSH');
  });

  test('a drag paints with the brush and not while the selection tool is active', async () => {
    const file = path.join(editor.home.dir, 'white.png');
    execFileSync('convert', ['-size', '200x100', 'xc:white', file]);
    await editor.exec(`quillavent.openFilePaths([arguments[0]])`, file);
    const rect = await waitFor(() => editor.exec(`const app = quillavent, tab = app.documentTabs?.current, doc = app.getCurrentDoc();
      return !!(doc?.name === 'white.png' && tab?.doc === doc && tab.imageData && !tab.needsDraw) && tab.imageRectInPage();`), { what: 'the picture' });
    const drag = () => editor.driver.request('POST', `${editor.session}/actions`, {
      actions: [{ type: 'pointer', id: 'painter', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(rect.x + (20 * rect.width) / 200), y: Math.round(rect.y + rect.height / 2) },
        { type: 'pointerDown', button: 0 },
        ...[60, 100, 140, 180].map((x) => ({ type: 'pointerMove', duration: 20, origin: 'viewport', x: Math.round(rect.x + (x * rect.width) / 200), y: Math.round(rect.y + rect.height / 2) })),
        { type: 'pointerUp', button: 0 }] }],
    });
    const middle = () => editor.exec(`const doc = quillavent.getCurrentDoc(), layer = doc.layers[doc.selectedLayerIndices[0]];
      const at = ((50 - layer.rect.y) * layer.rect.width + 100 - layer.rect.x) * 4;
      return [doc.modified, ...layer.buffer.subarray(at, at + 3)];`);
    await chooseTool('Rectangle Select');
    await drag();
    assert.deepEqual(await middle(), [false, 255, 255, 255]);
    await chooseTool('Brush');
    await drag();
    await waitFor(async () => (await middle())[0], { what: 'the stroke' });
    assert.ok((await middle())[1] < 128, 'the brush painted the middle of the drag');
  });
});
