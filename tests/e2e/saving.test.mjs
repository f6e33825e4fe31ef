// Saving in the real window: a stroke painted on an opened PNG, File > Save
// As through the host's Save dialog, and the file on disk read back by
// ImageMagick; File > Save (Ctrl+S) then writes it again without a dialog;
// the same as a JPEG at quality 90; Export As leaves the document's own file
// alone; a folder that refuses the file is told and nothing is lost.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appDataDir, Editor, freshHome, waitFor } from './lib/editor.mjs';
import { clickDialogButton, dialogOpen as isDialogOpen } from './lib/dialogs.mjs';
import { answerFileChooser } from './lib/file-chooser.mjs';
import { chooseMenu } from './lib/menu-strip.mjs';
import { dragAcross, pictureDrawn } from './lib/picture.mjs';

const WIDTH = 120;
const HEIGHT = 80;

// The file's size and RGBA pixels as ImageMagick decodes them.
function readBack(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  const rgba = execFileSync('convert', [file, '-depth', '8', 'rgba:-'], { maxBuffer: 1 << 26 });
  return { width, height, rgba };
}

describe('saving in the window', () => {
  let editor;
  let windowId;
  let dir;
  let exportDir;

  const docState = () =>
    editor.exec(`const doc = quillavent.getCurrentDoc();
      return doc && { name: doc.name, filePath: doc.filePath, modified: doc.modified, tab: document.querySelector('.qv-doc-tab.qv-active .qv-doc-tab-label').textContent };`);
  // The composite the file should hold, as plain numbers.
  const composite = () => editor.exec('return Array.from(quillavent.getCurrentDoc().getRasterData())');
  const dialogOpen = (route) => isDialogOpen(editor, route);
  const saveWindowShown = async () =>
    (await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Save$').catch(() => '')).trim() !== '';
  const toastSeen = (text) => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === arguments[0])`, text);
  const press = async (chord) => {
    await editor.x('xdotool', 'windowfocus', '--sync', windowId);
    await editor.x('xdotool', 'key', '--clearmodifiers', chord);
  };
  const clickButton = (route, text) => clickDialogButton(editor, route, text);
  const paint = async (y) => {
    const before = await editor.exec('return quillavent.getCurrentDoc().history.length');
    const rect = await pictureDrawn(editor);
    await dragAcross(editor, rect, y, 10, WIDTH - 10);
    await waitFor(async () => (await editor.exec('return quillavent.getCurrentDoc().history.length')) > before, { what: 'the stroke' });
    await pictureDrawn(editor);
  };
  // Save As or Export As with the format chosen in the dialog, the path typed
  // into the host's Save dialog; answers once the file is there.
  async function writeFile(menu, formatLabel, file, quality = null) {
    fs.rmSync(file, { force: true });
    await chooseMenu(editor, menu);
    await waitFor(() => dialogOpen('writefile'), { what: 'the save dialog' });
    await editor.exec(`const s = document.querySelector('.qv-dialog[data-route="writefile"] select');
      s.selectedIndex = [...s.options].findIndex((o) => o.textContent === arguments[0]); s.dispatchEvent(new Event('change'));`, formatLabel);
    if (quality !== null) {
      await editor.click('.qv-dialog[data-route="writefile"] input');
      await editor.exec(`document.querySelector('.qv-dialog[data-route="writefile"] input').select()`);
      await editor.keys(String(quality));
    }
    await clickButton('writefile', 'Save');
    await answerFileChooser(editor, 'Save', file);
    await waitFor(() => fs.existsSync(file), { what: path.basename(file) });
    await waitFor(async () => !(await dialogOpen('writefile')), { what: 'the save dialog to close' });
  }
  // Ctrl+S, and the file rewritten with what the document now shows.
  async function saveAgain(file) {
    const mtime = fs.statSync(file).mtimeMs;
    const size = fs.statSync(file).size;
    await press('ctrl+s');
    await waitFor(() => fs.statSync(file).mtimeMs !== mtime || fs.statSync(file).size !== size, { what: 'the file to be written again' });
    await waitFor(async () => !(await docState()).modified, { what: 'the document to count as saved' });
    assert.equal(await saveWindowShown(), false, 'no Save dialog');
    assert.equal(await dialogOpen('writefile'), false);
  }

  before(async () => {
    const home = freshHome();
    dir = path.join(home.dir, 'pictures');
    exportDir = path.join(home.dir, 'exports');
    fs.mkdirSync(dir);
    fs.mkdirSync(exportDir);
    fs.mkdirSync(appDataDir(home), { recursive: true });
    fs.writeFileSync(path.join(appDataDir(home), 'settings.json'), JSON.stringify({ filesystem: { lastSaveDirectory: dir, lastExportDirectory: exportDir } }));
    const file = path.join(dir, 'white.png');
    execFileSync('convert', ['-size', `${WIDTH}x${HEIGHT}`, 'xc:white', file]);
    editor = await Editor.start({ home, args: [file], env: { GTK_USE_PORTAL: '0' } });
    await editor.waitForInterface();
    await pictureDrawn(editor);
    windowId = await editor.xWindowId();
    await editor.call(`const { BrushPresetUtil } = await import('/features/brush/brush-presets.js');
      quillavent.appData.brushPresets.activeBrushPreset = JSON.parse(JSON.stringify(BrushPresetUtil.defaultBrushPreset));`);
  });
  after(() => editor?.stop());

  test('Save As writes a PNG holding the stroke and adopts it; Ctrl+S writes it again without asking', async () => {
    await paint(30);
    const file = path.join(dir, 'painted.png');
    await writeFile(['File', 'Save as...'], 'PNG', file);
    const saved = readBack(file);
    assert.deepEqual([saved.width, saved.height], [WIDTH, HEIGHT]);
    assert.deepEqual([...saved.rgba], await composite(), 'the file holds the composite exactly');
    const at = (x, y) => [...saved.rgba.subarray((y * WIDTH + x) * 4, (y * WIDTH + x) * 4 + 4)];
    assert.ok(at(60, 30).slice(0, 3).every((v) => v < 60), `the stroke: ${at(60, 30)}`);
    assert.deepEqual(at(60, 70), [255, 255, 255, 255]);
    assert.deepEqual(await docState(), { name: 'painted.png', filePath: file, modified: false, tab: 'painted.png' });
    assert.ok(await toastSeen('Saved painted.png.'));

    await paint(60);
    assert.equal((await docState()).modified, true);
    await saveAgain(file);
    const again = readBack(file);
    assert.deepEqual([...again.rgba], await composite());
    assert.ok([...again.rgba.subarray((60 * WIDTH + 60) * 4, (60 * WIDTH + 60) * 4 + 3)].every((v) => v < 60), 'the second stroke');
  });

  test('Save As a JPEG at quality 90, which an independent reader gives, and Ctrl+S keeps that quality', async () => {
    const file = path.join(dir, 'painted.jpg');
    await writeFile(['File', 'Save as...'], 'JPEG', file, 90);
    assert.equal(execFileSync('identify', ['-format', '%m %w %h %Q', file], { encoding: 'utf8' }), `JPEG ${WIDTH} ${HEIGHT} 90`);
    const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 24);
    const shown = await composite();
    const { rgba } = readBack(file);
    assert.ok(near([...rgba], shown), 'the JPEG is close to the composite');
    assert.deepEqual(await docState(), { name: 'painted.jpg', filePath: file, modified: false, tab: 'painted.jpg' });

    await paint(45);
    await saveAgain(file);
    assert.equal(execFileSync('identify', ['-format', '%Q', file], { encoding: 'utf8' }), '90');
    assert.ok(near([...readBack(file).rgba], await composite()), 'the rewritten JPEG holds the third stroke');
  });

  test('Export As writes a copy in the export folder and leaves the document’s own file and state', async () => {
    await paint(15);
    const file = path.join(exportDir, 'copy.png');
    await writeFile(['File', 'Export', 'Export as...'], 'PNG', file);
    assert.deepEqual([...readBack(file).rgba], await composite());
    const state = await docState();
    assert.deepEqual([state.name, state.filePath, state.modified], ['painted.jpg', path.join(dir, 'painted.jpg'), true]);
  });

  test('a folder that refuses the file is told in the dialog; the document stays modified and keeps its file', async () => {
    // sysfs takes no new files, whoever asks.
    const file = '/sys/refused.png';
    await chooseMenu(editor, ['File', 'Save as...']);
    await waitFor(() => dialogOpen('writefile'), { what: 'the save dialog' });
    await clickButton('writefile', 'Save');
    await answerFileChooser(editor, 'Save', file);
    const message = await waitFor(() => editor.exec(`return document.querySelector('.qv-dialog[data-route="writefile"] .qv-form-message').textContent`),
      { what: 'the failure message' });
    assert.equal(message, 'Could not save refused.png: Permission denied (os error 13)');
    const state = await docState();
    assert.deepEqual([state.name, state.modified], ['painted.jpg', true]);
    await clickButton('writefile', 'Cancel');
  });

  test('after a save, closing the document asks nothing', async () => {
    await saveAgain(path.join(dir, 'painted.jpg'));
    await editor.click('.qv-doc-tab.qv-active .qv-doc-tab-close');
    await waitFor(() => editor.exec('return quillavent.documents.length === 0'), { what: 'the tab to close without a question' });
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });
});
