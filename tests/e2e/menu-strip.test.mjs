// The menu strip in the real window: its top menus, their rows as the user
// sees them, opening along the strip, and rows chosen with the pointer.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';
import { appDataDir, Editor, waitFor } from './lib/editor.mjs';
import { writePicture } from './lib/menu-fixtures.mjs';

let editor;
before(async () => {
  editor = await Editor.start();
  await editor.waitForInterface();
  await editor.exec(`window.__heard = [];
    for (const type of ['uiDispatch', 'documentAction', 'historyGrouped'])
      quillavent.on(type, (e) => __heard.push({ type: e.type, channel: e.routingChannel,
        data: JSON.parse(JSON.stringify(e.data ?? null, (k, v) => (k === 'overlayWidget' ? undefined : v))) }));`);
});
after(() => editor?.stop());
afterEach(() => editor.exec(`quillavent.overlayManager.removeAllPopups(); __heard.length = 0;`));

// What the rows sent, leaving out the requests that open and close the menus.
const chosen = () => editor.exec(`return __heard.filter((e) => !['showFloatingOverlay', 'closeFloatingOverlay',
  'removeScrollableOverlayPopups'].includes(e.data?.dispatchKind))`);
const button = (index) => `.qv-topbar-button[data-menu-index="${index}"]`;
const openPopups = () => editor.exec(`return quillavent.overlayManager.popups.map((p) => quillavent.menuBar.menuDropdowns.indexOf(p.widget))`);

// The rows of the popup at that depth (-1 the innermost): the tick, the label,
// the text at the right, "(off)" when greyed; "---" for a rule.
const shownRows = (depth = -1) =>
  editor.exec(`const menu = quillavent.overlayManager.popups.at(arguments[0]).widget.el;
    return [...menu.children].map((el) => {
      if (el.classList.contains('qv-menu-separator')) return '---';
      const text = (sel) => el.querySelector(sel).textContent;
      const parts = [text('.qv-menu-check'), text('.qv-menu-label'), text('.qv-menu-right')].filter(Boolean);
      return parts.join(' | ') + (el.classList.contains('qv-disabled') ? ' (off)' : '');
    });`, depth);

async function openMenu(index) {
  await editor.click(button(index));
  await waitFor(async () => (await openPopups()).includes(index), { what: `menu ${index} to open` });
}

// Clicks the row of the innermost popup that shows this label.
async function choose(label) {
  const found = await editor.exec(`document.querySelectorAll('[data-qv-row]').forEach((e) => e.removeAttribute('data-qv-row'));
    const menu = quillavent.overlayManager.popups.at(-1).widget.el;
    const row = [...menu.querySelectorAll(':scope > .qv-menu-row')].find((r) => r.querySelector('.qv-menu-label').textContent === arguments[0]);
    row?.setAttribute('data-qv-row', '1');
    return !!row;`, label);
  assert.ok(found, `a row "${label}" is shown`);
  await editor.click('[data-qv-row]');
}

async function openSubmenu(label) {
  const depth = (await openPopups()).length;
  await choose(label);
  await waitFor(async () => (await openPopups()).length === depth + 1, { what: `the ${label} submenu` });
}

describe('the strip', () => {
  test('shows the nine top menus and a search button that opens the command palette', async () => {
    const strip = await editor.exec(`return [...document.querySelectorAll('.topbar button')].map((b) => b.textContent || b.title)`);
    assert.deepEqual(strip, ['File', 'Edit', 'Image', 'Layer', 'Select', 'Filter', 'View', 'Window', 'More', 'Find']);
    await editor.click('.qv-topbar-search');
    await waitFor(() => editor.exec('return quillavent.commandPalette.isOpen'), { what: 'the command palette' });
    assert.deepEqual((await chosen()).map((e) => e.data.dispatchKind), ['openCommandPaletteSearch']);
  });

  test('File with no document: labels, shortcuts, "...", rules and greyed rows', async () => {
    await openMenu(0);
    assert.deepEqual(await shownRows(), [
      'New... | Alt+Ctrl + N', 'Open... | Ctrl + O', 'Open & Place...', 'Open from URL...', 'Open Recent | ▸', '---',
      'Save | Ctrl + S (off)', 'Save as... | Shift+Ctrl + S (off)', 'Export | ▸ (off)', '---', 'File Info... (off)',
      'Print... | Ctrl + P (off)', '---', 'Script', '---', 'Exit',
    ]);
    const place = await editor.exec(`const b = document.querySelector(arguments[0]).getBoundingClientRect();
      const m = quillavent.menuBar.menuDropdowns[0].el.getBoundingClientRect();
      return [Math.round(m.left) - Math.round(b.left), Math.round(m.top) - Math.round(b.bottom + 2)]`, button(0));
    assert.deepEqual(place, [0, 0], 'the menu drops 2 pixels below its button');
  });

  // What each of the other top menus shows on a fresh start with no document.
  const MENUS = [
    [1, ['Undo / Redo (off)', 'Step Forward | Shift+Ctrl + Z (off)', 'Step Backward | Ctrl + Z (off)', '---',
      'Fade... | Shift+Ctrl + F (off)', '---', 'Cut | Ctrl + X (off)', 'Copy | Ctrl + C (off)', 'Copy Merged | Shift+Ctrl + C (off)',
      'Paste | Ctrl + V', 'Clear | Delete (off)', '---', 'Fill... | Shift + F5 (off)', 'Stroke... (off)', '---',
      'Content-Aware Scale (off)', 'Puppet Warp (off)', 'Free Transform | Alt+Ctrl + T (off)', 'Transform | ▸ (off)',
      'Auto-Align (off)', 'Auto-Blend (off)', '---', 'Define New | ▸', 'Preferences... | Ctrl + K', 'Resource Manager...']],
    [2, ['Adjustments | ▸ (off)', 'Auto Tone (off)', 'Auto Contrast (off)', 'Auto Colour (off)', '---', 'Vectorize Bitmap (off)', '---',
      'Canvas Size... | Alt+Ctrl + C (off)', 'Image Size... | Alt+Ctrl + I (off)', 'Transform | ▸ (off)', 'Crop (off)',
      'Trim | Ctrl + . (off)', 'Reveal All (off)', '---', 'Apply Image... (off)']],
    [3, ['New | ▸ (off)', 'Duplicate Layer | Ctrl + J (off)', 'Duplicate Into ... (off)', 'Delete (off)', '---', 'Layer Style | ▸ (off)',
      '---', 'New Fill Layer | ▸ (off)', 'New Adjustment Layer | ▸ (off)', '---', 'Raster Mask | ▸', 'Vector Mask | ▸',
      'Clipping Mask | Alt+Ctrl + G (off)', '---', 'Smart Object | ▸ (off)', '---', 'Rasterise (off)', 'Rasterise Layer Style (off)',
      '---', 'Group Layers | Ctrl + G (off)', '---', 'Arrange | ▸ (off)', '---', 'Animation | ▸ (off)', 'Merge Down | Ctrl + E (off)',
      'Merge Layers (off)', 'Flatten Image (off)']],
    [4, ['All | Ctrl + A', 'Deselect | Ctrl + D (off)', 'Inverse | Shift+Ctrl + I (off)', '---', 'Refine Edge... (off)', '---',
      'Colour Range...', 'Modify | ▸', '---', 'Transform Selection (off)', '---', 'Quick Mask Mode | Q (off)', '---', 'Save Selection']],
    [5, ['Last Filter | Alt+Ctrl + F (off)', '---', 'Filter Gallery... (off)', 'Camera Raw Filter... (off)', 'Lens Correction... (off)',
      'Liquify... (off)', '---', '3D | ▸ (off)', 'Blur | ▸ (off)', 'Distort | ▸ (off)', 'Noise | ▸ (off)', 'Pixelate | ▸ (off)',
      'Render | ▸ (off)', 'Sharpen | ▸ (off)', 'Stylise | ▸ (off)', 'Other | ▸ (off)']],
    [6, ['Zoom In | Ctrl + +', 'Zoom Out | Ctrl + -', 'Fit The Area | Ctrl + 0', 'Pixel to Pixel | Ctrl + 1', '---',
      '✓ | Extras | Ctrl + H', 'Show | ▸', '---', 'Rulers | Ctrl + R', '---', '✓ | Snap', 'Snap To | ▸', '---', 'Clear Guides (off)',
      'Add Guides... (off)', 'Guides from Layer (off)']],
    [7, ['More | ▸', '---', 'Actions', 'Brush', '✓ | Channels', 'Character', '✓ | Colour', 'Glyphs', 'Histogram', '✓ | History', 'Info',
      '✓ | Layers', 'Layer Comps', 'Navigator', 'Paragraph', '✓ | Paths', 'Tool Presets', '✓ | Properties', '✓ | Swatches']],
    [8, ['Language | ▸', 'Theme | ▸', 'Keyboard Shortcuts']],
  ];
  const TITLES = ['File', 'Edit', 'Image', 'Layer', 'Select', 'Filter', 'View', 'Window', 'More'];
  for (const [index, rows] of MENUS) {
    test(`${TITLES[index]} with no document`, async () => {
      await openMenu(index);
      assert.deepEqual(await shownRows(), rows);
    });
  }

  test('hovering opens a menu only while one is open; pressing the open one keeps it', async () => {
    await editor.hover(button(2));
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(await openPopups(), []);
    await openMenu(1);
    await editor.hover(button(3));
    await waitFor(async () => (await openPopups()).join() === '3', { what: 'Layer in place of Edit' });
    await editor.click(button(3));
    assert.deepEqual(await openPopups(), [3]);
    assert.equal(await editor.exec(`return document.querySelector(arguments[0]).classList.contains('qv-open')`, button(3)), true);
    assert.equal(await editor.exec(`return document.querySelector(arguments[0]).classList.contains('qv-open')`, button(1)), false);
  });

  test('the language of the interface relabels the strip and its menus, the tree unchanged', async () => {
    const { value } = await editor.call(`
      const { Locale } = await import('/core/i18n/locale.js');
      const eo = { topMenu: { file: 'Dosiero' }, file: { open: 'Malfermi' } };
      window.__tree = (await import('/ui/menu/menu-bar.js')).MenuBar.data;
      Locale.init({ languages: [...I18N_DATA.languages, { name: 'Esperanto', code: 'eo' }], tables: { ...I18N_DATA.tables, eo } }, 'en');
      quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'CHANGE_LANGUAGE', lang: Locale.findLanguageIndex('eo') });
      await new Promise((r) => setTimeout(r, 50));
      return document.querySelector('.qv-topbar-button').textContent;`);
    assert.equal(value, 'Dosiero');
    await openMenu(0);
    assert.equal((await shownRows())[1], 'Malfermi... | Ctrl + O');
    await openMenu(8);
    await openSubmenu('Language');
    // The languages are those known when the tree was built; none of them is active now.
    const rows = await shownRows();
    assert.deepEqual([rows[0], rows.at(-1), rows.length], ['English | en', 'Create translation', 41]);
    assert.deepEqual(rows.filter((r) => r.startsWith('✓')), []);
    await choose('English');
    await waitFor(async () => (await editor.exec('return document.querySelector(".qv-topbar-button").textContent')) === 'File', { what: 'English again' });
    const same = await editor.call(`return (await import('/ui/menu/menu-bar.js')).MenuBar.data === __tree`);
    assert.equal(same.value, true, 'a language change rebuilds no tree');
  });
});

describe('choosing rows', () => {
  test('More > Theme > Pearl switches the theme and closes the menus; the tick follows', async () => {
    await openMenu(8);
    await openSubmenu('Theme');
    assert.deepEqual(await shownRows(), ['✓ | Midnight', 'Anthracite', 'Slate', 'Pearl', 'Aubergine', 'Ocean']);
    await choose('Pearl');
    await waitFor(() => editor.exec('return document.body.dataset.theme === "pearl"'), { what: 'the Pearl theme' });
    assert.deepEqual(await openPopups(), []);
    await openMenu(8);
    await openSubmenu('Theme');
    assert.deepEqual(await shownRows(), ['Midnight', 'Anthracite', 'Slate', '✓ | Pearl', 'Aubergine', 'Ocean']);
    await choose('Midnight');
  });

  test('View > Rulers flips the rulers, ticks the row and keeps the choice in the settings', async () => {
    await openMenu(6);
    assert.ok((await shownRows()).includes('Rulers | Ctrl + R'));
    await choose('Rulers');
    assert.equal(await editor.exec('return quillavent.appData.rulers'), true);
    const file = path.join(appDataDir(editor.home), 'settings.json');
    await waitFor(() => fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8')).view?.rulers === true, { what: 'rulers in the settings' });
    await openMenu(6);
    assert.ok((await shownRows()).includes('✓ | Rulers | Ctrl + R'));
    await openSubmenu('Show');
    assert.deepEqual((await shownRows()).slice(0, 3), ['✓ | Selection', '✓ | Paths', '✓ | Guides | Ctrl + ;']);
  });

  test('with Extras off the Show rows are greyed and keep their ticks', async () => {
    await editor.exec(`quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'TOGGLE_EXTRAS' })`);
    await openMenu(6);
    await openSubmenu('Show');
    assert.deepEqual(await shownRows(), ['✓ | Selection (off)', '✓ | Paths (off)', '✓ | Guides | Ctrl + ; (off)', "Grid | Ctrl + ' (off)",
      'Pixel Grid (off)', '✓ | Slices (off)']);
    await editor.exec(`quillavent.dispatchUiCommand('openResourcePresetPopup', { popupType: 'TOGGLE_EXTRAS' })`);
  });

  test('Window opens a closed panel and only brings an open one forward', async () => {
    await openMenu(7);
    const rows = await shownRows();
    assert.deepEqual(rows.slice(0, 3), ['More | ▸', '---', 'Actions']);
    assert.ok(rows.includes('✓ | Layers') && rows.includes('Histogram'));
    const before = await editor.exec('return [...quillavent.appData.effectRows]');
    await choose('Layers');
    assert.deepEqual(await editor.exec('return [...quillavent.appData.effectRows]'), before);
    await openMenu(7);
    await choose('Histogram');
    await waitFor(() => editor.exec(`return !!document.querySelector('.qv-panel-tab[data-panel-id="4"]')`), { what: 'the Histogram tab' });
    assert.deepEqual(await editor.exec('return [...quillavent.appData.effectRows]'), [...before, 4]);
    await openMenu(7);
    assert.ok((await shownRows()).includes('✓ | Histogram'));
  });

  test('a row whose command has no handler yet still sends its event, said once in the log', async () => {
    await editor.exec(`window.__warned = []; const warn = console.warn;
      console.warn = (...a) => { __warned.push(a.join(' ')); warn.apply(console, a); };`);
    await openMenu(4);
    await choose('All');
    const heard = await editor.exec('return __heard');
    assert.deepEqual(await chosen(), [{
      type: 'historyGrouped',
      channel: null,
      data: { uf: 'set', actionDescriptor: { classID: 'setd', null: { t: 'obj ', v: [{ t: 'prop', v: { classID: 'Chnl', keyID: 'fsel' } }] }, T: { t: 'enum', v: { Ordn: 'Al' } } } },
    }]);
    assert.equal(heard.at(-1).data.dispatchKind, 'removeScrollableOverlayPopups');
    await openMenu(4);
    await choose('All');
    assert.equal((await chosen()).length, 2, 'both choices sent their event');
    assert.deepEqual(await editor.exec('return __warned'), ['Quillavent: nothing handles historyGrouped set']);
  });
});

describe('with a picture open', () => {
  test('Open Recent lists the recent files; choosing one opens it', async () => {
    const file = writePicture(editor.home, 'sunset.png');
    await editor.call(`const { recordRecentFile } = await import('/core/recent-files.js');
      await recordRecentFile({ name: 'sunset.png', path: arguments[0] });`, file);
    await openMenu(0);
    await openSubmenu('Open Recent');
    assert.deepEqual(await shownRows(), ['sunset.png']);
    await choose('sunset.png');
    assert.deepEqual((await chosen()).map((e) => e.data), [{ dispatchKind: 'openRecentFile', filePath: file, fileName: 'sunset.png' }]);
    await waitFor(() => editor.exec('return quillavent.getCurrentDoc()?.name'), { what: 'the picture to open' });
  });

  test('the document rows come alive; what needs more than one layer stays greyed', async () => {
    await openMenu(0);
    assert.deepEqual((await shownRows()).slice(6, 12), ['Save | Ctrl + S', 'Save as... | Shift+Ctrl + S', 'Export | ▸', '---',
      'File Info...', 'Print... | Ctrl + P']);
    await openMenu(3);
    const layer = await shownRows();
    for (const row of ['Duplicate Layer | Ctrl + J', 'Layer Style | ▸', 'Merge Down | Ctrl + E (off)', 'Merge Layers (off)', 'Flatten Image']) {
      assert.ok(layer.includes(row), `${row} in ${layer}`);
    }
    await openMenu(4);
    assert.deepEqual((await shownRows()).slice(0, 2), ['All | Ctrl + A', 'Deselect | Ctrl + D (off)']);
  });

  test('Image > Transform > Rotate 90° ↻ sends the rotation of the whole document', async () => {
    await openMenu(2);
    await openSubmenu('Transform');
    await choose('Rotate 90° ↻');
    assert.deepEqual((await chosen()).map((e) => [e.type, e.data]), [['historyGrouped', {
      uf: 'rotateEventEnum',
      actionDescriptor: { classID: 'null', null: { t: 'obj ', v: [{ t: 'Enmr', v: { classID: 'Dcmn', typeID: 'Ordn', enum: 'Trgt' } }] },
        Angl: { t: 'UntF', v: { type: '#Ang', val: 90 } } },
    }]]);
    // The 3 × 2 picture stands 2 × 3 now, as one step of its history.
    assert.deepEqual(await editor.exec('const d = quillavent.getCurrentDoc(); return [d.width, d.height, d.history.length]'), [2, 3, 1]);
  });

  test('Filter > Blur marks the blurs that open an editor, Gaussian Blur among them', async () => {
    await openMenu(5);
    await openSubmenu('Blur');
    assert.deepEqual(await shownRows(), ['Average', 'Blur', 'Blur More', 'Box Blur...', 'Gaussian Blur...', 'Lens Blur...',
      'Motion Blur...', 'Radial Blur...', 'Surface Blur...']);
  });

  test('Filter > Sharpen > Unsharp Mask... starts that filter on the smart-filter channel', async () => {
    await openMenu(5);
    await openSubmenu('Sharpen');
    assert.deepEqual(await shownRows(), ['Sharpen', 'Sharpen Edges', 'Sharpen More', 'Smart Sharpen...', 'Unsharp Mask...']);
    await choose('Unsharp Mask...');
    assert.deepEqual((await chosen()).map((e) => [e.channel, e.data]), [['EVENT_SMART_FILTER', { actionKind: 'start', operationId: 'UnsM' }]]);
    // Its editor is up; Cancel leaves the picture as it was.
    await editor.click('.qv-dialog[data-route="parameters-UnsM"] .qv-dialog-actions .qv-button:not(.qv-button-big)');
    assert.equal(await editor.exec(`return !!document.querySelector('.qv-dialog[data-route="parameters-UnsM"]')`), false);
  });

  test('closing the last tab greys the document rows again', async () => {
    // The turn above changed the picture; closing it asks nothing once it counts as saved.
    await editor.exec('quillavent.getCurrentDoc().modified = false');
    await editor.call('await quillavent.closeDocument(0)');
    await openMenu(0);
    assert.equal((await shownRows())[6], 'Save | Ctrl + S (off)');
  });
});

describe('menu visibility from a launch payload', () => {
  after(() => editor.exec(`quillavent.appData.menuVisibility = null; quillavent.updateAllPanels('ALL')`));

  test('only the named menus and rows are shown, the search button last', async () => {
    await editor.exec(`quillavent.appData.menuVisibility = [1, 0, 0, 0, 0, 0, 0, 0, 0]; quillavent.updateAllPanels('ALL')`);
    const shown = () => editor.exec(`return [...document.querySelectorAll('.topbar button')].map((b) => b.textContent || b.title)`);
    assert.deepEqual(await shown(), ['File', 'Find']);
    await editor.exec(`quillavent.appData.menuVisibility = [1, [1, 0, 1]]; quillavent.updateAllPanels('ALL')`);
    assert.deepEqual(await shown(), ['File', 'Edit', 'Find']);
    await openMenu(1);
    assert.deepEqual(await shownRows(), ['Undo / Redo (off)', 'Step Backward | Ctrl + Z (off)', '---']);
  });
});
