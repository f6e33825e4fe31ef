// Adjustments, filters and layer operations on a document through the real
// engine: the trackers on EVENT_ADJUSTMENT, EVENT_SMART_FILTER and
// EVENT_DOCUMENT with their parameter sessions (preview, apply as one history
// entry, cancel), the colour lookups a document keeps and the lattice they
// make, Turn into JPG, the Image Rotation performers, and bad input.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { AppEvent, EventType } from '../../src/core/events.js';
import { Locale } from '../../src/core/i18n/locale.js';
import { Rect } from '../../src/core/rect.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { getEngine } from '../../src/core/wasm-engine.js';
import { Document } from '../../src/document/model/document.js';
import { Layer } from '../../src/document/model/layer.js';
import { embedFile } from '../../src/document/model/smart-objects.js';
import { FileFormatRegistry } from '../../src/document/formats/registry/file-format-registry.js';
import { TransformToolBase } from '../../src/document/transform/transform-tool-base.js';
import { documentLookupChain, documentLookupCubeParts, sampleDocumentLattice } from '../../src/features/adjustments/applied-lookups.js';
import { ColorLookupParser } from '../../src/features/adjustments/color-lookup-file.js';
import { FilterDefs } from '../../src/features/filters/filter-defs.js';
import { LayerStyleRenderer } from '../../src/features/layer-styles/layer-style-renderer.js';
import { AdjustmentPreviewTracker } from '../../src/features/trackers/adjustment-preview-tracker.js';
import { DocumentTracker } from '../../src/features/trackers/document-tracker.js';
import { HistoryTracker } from '../../src/features/trackers/history-tracker.js';
import { SmartFilterApplyTracker } from '../../src/features/trackers/smart-filter-apply-tracker.js';
import { AdjustFilterDialog } from '../../src/ui/dialogs/adjust-filter-dialog.js';
import { lookupFileName, parseLatticeSize } from '../../src/ui/dialogs/export-color-lut-dialog.js';
import { services } from '../../src/ui/shell/app-extensions.js';
import '../../src/ui/shell/action-replay.js';
import '../../src/ui/shell/editing-targets.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();
const english = JSON.parse(fs.readFileSync(new URL('../../src/core/i18n/locales/en.json', import.meta.url), 'utf8'));
Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: english } }, 'en');

// A seed lookup table, as the lookup store holds it.
const seedLookup = (name) => {
  const bytes = fs.readFileSync(new URL(`../../src/resources/luts/${name}.CUBE`, import.meta.url));
  return ColorLookupParser.parse(new Uint8Array(bytes), `${name}.CUBE`)[0];
};

// A one-layer picture whose every pixel differs from its neighbours.
function picture(width = 40, height = 30, alpha = (i) => 255) {
  const buffer = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) buffer.set([(i * 37) % 256, (i * 11 + 50) % 256, (i * 5 + 200) % 256, alpha(i)], i * 4);
  return Document.fromLayerFrames([{ rect: new Rect(0, 0, width, height), buffer }], { name: 'photo.png' });
}

const layerOf = (doc) => doc.layers[doc.selectedLayerIndices[0]];
const action = (data) => Object.assign(new AppEvent(EventType.documentAction, true), { data });

let toasts;
let warnings;
const warn = console.warn;
beforeEach(() => {
  toasts = [];
  warnings = [];
  setToastPresenter((message) => toasts.push(message));
  console.warn = (...args) => warnings.push(args.join(' '));
});
afterEach(() => {
  setToastPresenter(null);
  console.warn = warn;
});

// A controller stand-in: the current document, appData, and the editors it
// was asked to show (answering `shows`).
function host(doc, { shows = true } = {}) {
  const shown = [];
  return {
    appData: { foregroundColor: 0, colorProfilePresets: [] },
    getCurrentDoc: () => doc,
    shown,
    openEditor: (session) => {
      shown.push(session);
      return shows;
    },
  };
}

function trackers(doc, options) {
  const h = host(doc, options);
  return {
    host: h,
    adjustments: new AdjustmentPreviewTracker(h, { openEditor: h.openEditor }),
    filters: new SmartFilterApplyTracker(h, { openEditor: h.openEditor }),
    history: new HistoryTracker(h),
  };
}

const applyLookupToCopy = (buffer, rect, lookup) => {
  const out = buffer.slice();
  getEngine().applyColorLookup(lookup.profile.v, out, rect);
  return out;
};

describe('the Colour Lookup adjustment', () => {
  const amber = seedLookup('Amber_2');
  const withTable = (session, lookup = amber) => Object.assign(session.descriptor, { Nm: lookup.Nm, profile: lookup.profile });

  test('opens its editor, previews, applies as one entry, and undo and redo restore the pixels byte for byte', () => {
    const doc = picture();
    const layer = layerOf(doc);
    const before = layer.buffer.slice();
    const { host: h, adjustments, history } = trackers(doc);
    assert.equal(adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'clrL' })), true);
    const [session] = h.shown;
    assert.equal(session.canApply, true);
    assert.equal(session.descriptor.classID, 'colorLookup');
    withTable(session);
    const expected = applyLookupToCopy(before, layer.rect, amber);
    assert.notDeepEqual(expected, before);

    assert.equal(session.preview(session.descriptor), true);
    assert.deepEqual(layer.buffer, expected, 'the preview is the table applied');
    assert.equal(doc.history.length, 0);
    assert.equal(doc.history.undo(), null, 'the history waits while the editor is open');

    assert.equal(session.apply(session.descriptor), true);
    assert.deepEqual(layer.buffer, expected);
    assert.equal(doc.history.length, 1);
    assert.equal(doc.history.lastEntry.labelKey, 'adjustments.colourLookup');
    assert.equal(doc.modified, true);
    assert.equal(AdjustFilterDialog.canOpenFadeOnActiveLayers(doc), true, 'Fade follows the adjustment');
    assert.deepEqual(documentLookupChain(doc), [amber.profile.v]);

    history.handleInput({ data: { actionKind: 'h_stepbck' } });
    assert.deepEqual(layer.buffer, before, 'undo restores the pixels of before');
    assert.deepEqual(documentLookupChain(doc), [], 'and takes the lookup back');
    history.handleInput({ data: { actionKind: 'h_stepfwd' } });
    assert.deepEqual(layer.buffer, expected);
    assert.deepEqual(documentLookupChain(doc), [amber.profile.v]);
    assert.deepEqual([toasts, warnings], [[], []]);
  });

  test('Cancel after previews leaves the layer byte for byte and the history as it was', () => {
    const doc = picture();
    const before = layerOf(doc).buffer.slice();
    const { host: h, adjustments } = trackers(doc);
    adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'clrL' }));
    const [session] = h.shown;
    for (const name of ['Amber_2', 'Mono_1', 'Night_1']) {
      withTable(session, seedLookup(name));
      assert.equal(session.preview(session.descriptor), true);
    }
    assert.notDeepEqual(layerOf(doc).buffer, before);
    session.cancel();
    assert.deepEqual(layerOf(doc).buffer, before);
    assert.equal(doc.history.length, 0);
    assert.equal(doc.history.changing, false);
    assert.equal(session.apply(session.descriptor), false, 'a cancelled session applies nothing');
    assert.deepEqual(documentLookupChain(doc), []);
  });

  test('a descriptor that is no lookup leaves the layer as it was, with a notice and no entry', () => {
    const profileOf = (bytes) => ({ t: 'tdta', v: bytes });
    const cases = [
      ['no profile', undefined, 'the colour lookup names no table'],
      ['an empty profile', profileOf(new Uint8Array(0)), 'the colour lookup names no table'],
      ['bytes that are no profile', profileOf(new Uint8Array(400).fill(7)), 'icc: the profile declares'],
      ['a profile cut short', profileOf(amber.profile.v.slice(0, 5000)), 'icc: the profile declares 196884 bytes but holds 5000'],
    ];
    for (const [what, profile, reason] of cases) {
      const doc = picture();
      const before = layerOf(doc).buffer.slice();
      const { host: h, adjustments } = trackers(doc);
      adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'clrL' }));
      const [session] = h.shown;
      session.descriptor.profile = profile;
      toasts.length = 0;
      assert.equal(session.preview(session.descriptor), false, what);
      assert.ok(session.failure.startsWith(reason), `${what}: ${session.failure}`);
      assert.equal(session.apply(session.descriptor), false, what);
      assert.equal(toasts.length, 1, what);
      assert.ok(toasts[0].startsWith('Could not apply Colour Lookup: '), toasts[0]);
      assert.deepEqual(layerOf(doc).buffer, before, what);
      assert.equal(doc.history.length, 0, what);
      assert.equal(session.isOpen, true, `${what}: the editor stays for another choice`);
      session.cancel();
    }
  });
});

describe('adjustments and filters without a kernel, and what cannot open', () => {
  test('their editors open on their defaults and say they cannot apply; the history does not wait', () => {
    const cases = [
      ['adjustments', { adjustmentKey: 'levl' }, 'adjustments.levels', true],
      ['adjustments', { adjustmentKey: 'aply' }, 'edit.applyImage', false],
      ['filters', { operationId: 'GsnB' }, 'filters.menu.blur.gaussianBlur', true],
      ['filters', { operationId: 'Blr ' }, 'filters.menu.blur.blur', false],
      ['filters', { operationId: 'rigidTransform' }, 'tools.puppetWarp', false],
      ['filters', { operationId: 'adaptCorrect' }, ['VAR0/VAR1', 'styleOptions.toneRange.shadows', 'styleOptions.toneRange.highlights'], false],
    ];
    for (const [channel, data, labelKey, hasParameters] of cases) {
      const doc = picture();
      const t = trackers(doc);
      assert.equal(t[channel].handleInput(action({ actionKind: 'start', ...data })), true);
      const [session] = t.host.shown;
      assert.deepEqual(session.labelKey, labelKey);
      assert.equal(session.canApply, false, JSON.stringify(data));
      assert.equal(session.descriptor != null, hasParameters, JSON.stringify(data));
      assert.equal(doc.history.changing, false);
      assert.equal(session.apply(), false);
      assert.equal(doc.history.length, 0);
    }
    assert.deepEqual([toasts, warnings], [[], []]);
  });

  test('an unknown key or id, no document, and a layer that cannot be adjusted change nothing and say why', () => {
    const doc = picture();
    const t = trackers(doc);
    assert.equal(t.adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'zzzz' })), true);
    assert.equal(t.filters.handleInput(action({ actionKind: 'start', operationId: 'Nope' })), true);
    assert.equal(t.filters.handleInput(action({ actionKind: 'start', operationId: 'toString' })), true);
    assert.deepEqual(warnings, [
      'Quillavent: there is no adjustment "zzzz"',
      'Quillavent: there is no filter "Nope"',
      'Quillavent: there is no filter "toString"',
    ]);
    assert.equal(t.adjustments.handleInput(action({ actionKind: 'h_purge' })), false, 'an action of another kind is declined');
    assert.equal(t.filters.handleInput(action({ actionKind: 'stop' })), false);

    const none = trackers(null);
    none.adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'clrL' }));
    none.filters.handleInput(action({ actionKind: 'start', operationId: 'UnsM' }));
    assert.deepEqual(warnings.slice(3), ['Quillavent: an adjustment needs an open document', 'Quillavent: a filter needs an open document']);

    layerOf(doc).add.placedData = { classID: 'null' };
    t.adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'clrL' }));
    layerOf(doc).add = {};
    layerOf(doc).pixelContent = 1;
    layerOf(doc).mask = { channel: new Uint8Array(40 * 30), rect: new Rect(0, 0, 40, 30) };
    t.filters.handleInput(action({ actionKind: 'start', operationId: 'UnsM' }));
    assert.deepEqual(toasts, [
      'Text layers and smart objects cannot be edited with this tool.',
      "Only a layer's own pixels can be adjusted or filtered, not a mask or a channel.",
    ]);
    assert.deepEqual(t.host.shown, []);
    assert.equal(doc.history.length, 0);
  });

  test('when the editor cannot show (another dialog is up) the session ends at once', () => {
    const doc = picture();
    const before = layerOf(doc).buffer.slice();
    const t = trackers(doc, { shows: false });
    t.adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'clrL' }));
    assert.equal(t.host.shown[0].isOpen, false);
    assert.equal(doc.history.changing, false);
    assert.deepEqual(layerOf(doc).buffer, before);
  });
});

describe('Unsharp Mask and Last Filter', () => {
  const unsharp = (buffer, rect, descriptor) => {
    const out = new Uint8Array(buffer.length);
    FilterDefs.applyFilterToPixels('UnsM', { buffer, rect }, descriptor, 0, 0xffffff, { buffer: out, rect });
    return out;
  };

  test('Last Filter says there is none before a filter was applied, then repeats the last one with its parameters', () => {
    const doc = picture();
    const layer = layerOf(doc);
    const original = layer.buffer.slice();
    const t = trackers(doc);
    assert.equal(t.filters.handleInput(action({ actionKind: 'applylast' })), true);
    assert.deepEqual(layer.buffer, original);
    assert.equal(doc.history.length, 0);
    assert.deepEqual(toasts, [english.commandNotice.noLastFilter]);
    toasts.length = 0;

    t.filters.handleInput(action({ actionKind: 'start', operationId: 'UnsM' }));
    const [session] = t.host.shown;
    assert.deepEqual(session.descriptor.Amnt, { t: 'UntF', v: { type: '#Prc', val: 142 } });
    session.descriptor.Amnt.v.val = 300;
    session.descriptor.Rds.v.val = 1.5;
    const once = unsharp(original, layer.rect, session.descriptor);
    assert.equal(session.apply(session.descriptor), true);
    assert.deepEqual(layer.buffer, once);
    session.descriptor.Amnt.v.val = 10;  // the editor's object, changed after OK, is not the one kept

    // An editor opened and closed without applying does not become the last filter.
    t.filters.handleInput(action({ actionKind: 'start', operationId: 'GsnB' }));
    t.host.shown.at(-1).cancel();

    assert.equal(t.filters.handleInput(action({ actionKind: 'applylast' })), true);
    const twice = unsharp(once, layer.rect, { ...session.descriptor, Amnt: { t: 'UntF', v: { type: '#Prc', val: 300 } } });
    assert.deepEqual(layer.buffer, twice);
    assert.equal(doc.history.length, 2);
    assert.deepEqual(doc.history.entries.map((e) => e.labelKey), ['filters.menu.sharpen.unsharpMask', 'filters.menu.sharpen.unsharpMask']);

    t.history.handleInput({ data: { actionKind: 'h_stepbck' } });
    assert.deepEqual(layer.buffer, once);
    t.history.handleInput({ data: { actionKind: 'h_stepbck' } });
    assert.deepEqual(layer.buffer, original);
    assert.deepEqual([toasts, warnings], [[], []]);
  });

  test('Last Filter repeats on whichever document is current, and refuses a layer it cannot filter', () => {
    const first = picture();
    const second = picture(20, 10);
    let current = first;
    const h = host(null);
    h.getCurrentDoc = () => current;
    const filters = new SmartFilterApplyTracker(h, { openEditor: h.openEditor });
    filters.handleInput(action({ actionKind: 'start', operationId: 'UnsM' }));
    h.shown[0].apply();
    current = second;
    const before = layerOf(second).buffer.slice();
    filters.handleInput(action({ actionKind: 'applylast' }));
    assert.deepEqual(layerOf(second).buffer, unsharp(before, layerOf(second).rect, FilterDefs.create('UnsM')));
    layerOf(second).locks = 1 << 31;
    filters.handleInput(action({ actionKind: 'applylast' }));
    assert.deepEqual(toasts, ['The selected layer is locked.']);
    assert.equal(second.history.length, 1);
  });

  test('a Last Filter that cannot apply leaves undo working', () => {
    const doc = picture();
    const layer = layerOf(doc);
    const original = layer.buffer.slice();
    const t = trackers(doc);
    t.filters.handleInput(action({ actionKind: 'start', operationId: 'UnsM' }));
    t.host.shown[0].apply();
    const filtered = layer.buffer.slice();
    t.host.appData = { get foregroundColor() { throw new Error('no colours'); } };  // the kernel fails
    assert.equal(t.filters.applyLast(doc), false);
    assert.deepEqual(layer.buffer, filtered);
    assert.equal(toasts.length, 1);
    t.history.handleInput({ data: { actionKind: 'h_stepbck' } });
    assert.deepEqual(layer.buffer, original);
  });
});

describe('the document colour pipeline as a lookup table', () => {
  const identity = (size) => {
    const v = [];
    for (let b = 0; b < size; b++) for (let g = 0; g < size; g++) for (let r = 0; r < size; r++) v.push(r / (size - 1), g / (size - 1), b / (size - 1));
    return v;
  };

  test('an untouched picture gives the identity; a Colour Lookup gives its table, which reads back through the lookup codec', () => {
    const doc = picture();
    assert.deepEqual([...sampleDocumentLattice(doc, 4)], identity(4));
    assert.deepEqual([...sampleDocumentLattice(doc, 2)], identity(2));

    const mono = seedLookup('Sepia_2');
    const t = trackers(doc);
    t.adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'clrL' }));
    Object.assign(t.host.shown[0].descriptor, { profile: mono.profile, Nm: mono.Nm });
    t.host.shown[0].apply();

    // On the table's own 32 points the lattice is the table's.
    const cubeText = fs.readFileSync(new URL('../../src/resources/luts/Sepia_2.CUBE', import.meta.url));
    const [size, table] = ColorLookupParser.parseLUTText(new Uint8Array(cubeText), 'cube');
    const sampled = sampleDocumentLattice(doc, size);
    const profileOrder = ColorLookupParser.transposeAxes(size, sampled);
    assert.equal(profileOrder.length, table.length);
    let worst = 0;
    for (let i = 0; i < table.length; i++) worst = Math.max(worst, Math.abs(profileOrder[i] - table[i]));
    assert.ok(worst <= 1 / 65535, `worst ${worst}`);

    // The saved text, in parts of any size (100 points splits the lattice's
    // rows), is serializeCube of that lattice under the document's name, and
    // the codec reads it back to the same lattice.
    const bytes = ColorLookupParser.serializeCube(sampleDocumentLattice(doc, 17), 17, 'photo.png');
    for (const perPart of [100, 17 ** 3, 10000]) {
      const parts = [...documentLookupCubeParts(doc, 17, doc.name, perPart)];
      assert.equal(parts.length, Math.ceil(17 ** 3 / perPart));
      assert.deepEqual(Buffer.concat(parts), Buffer.from(bytes), `${perPart} points a part`);
    }
    assert.match(new TextDecoder().decode(bytes.subarray(0, 80)), /^#Created by Quillavent\nTITLE "photo.png"\n/);
    const [readSize, read] = ColorLookupParser.parseLUTText(bytes, 'cube');
    assert.equal(readSize, 17);
    const expected = ColorLookupParser.transposeAxes(17, sampleDocumentLattice(doc, 17));
    for (let i = 0; i < read.length; i++) assert.ok(Math.abs(read[i] - expected[i]) <= 5e-7, `value ${i}`);

    t.history.handleInput({ data: { actionKind: 'h_stepbck' } });
    assert.deepEqual([...sampleDocumentLattice(doc, 4)], identity(4), 'undo takes the lookup out of the pipeline');
  });

  test('lookups on two layers chain in the order they were applied', () => {
    const doc = picture();
    doc.layers.push(new Layer({ name: 'top', rect: new Rect(0, 0, 4, 4), buffer: new Uint8Array(64).fill(255) }));
    const tables = [seedLookup('Mono_1'), seedLookup('Amber_2')];
    const t = trackers(doc);
    for (const [index, lookup] of [[1, tables[0]], [0, tables[1]]]) {
      doc.selectedLayerIndices = [index];
      t.adjustments.handleInput(action({ actionKind: 'start', adjustmentKey: 'clrL' }));
      Object.assign(t.host.shown.at(-1).descriptor, { profile: lookup.profile, Nm: lookup.Nm });
      assert.equal(t.host.shown.at(-1).apply(), true);
    }
    assert.deepEqual(documentLookupChain(doc), tables.map((l) => l.profile.v));
    assert.deepEqual(sampleDocumentLattice(doc, 3), getEngine().sampleColorLookupChain(tables.map((l) => l.profile.v), 3));
  });

  test('the lattice size: a whole number from 2 to 255, and the file named after the document', () => {
    const sizes = [['32', 32], ['2', 2], ['255', 255], [' 17 ', 17], ['1', null], ['0', null], ['256', null], ['3.5', null], ['1e1', null], ['-4', null], ['', null], ['abc', null]];
    for (const [text, size] of sizes) assert.equal(parseLatticeSize(text), size, JSON.stringify(text));
    for (const size of [1, 256]) assert.throws(() => sampleDocumentLattice(picture(), size), { message: `lut: the lattice size must be 2 to 255 points per axis, not ${size}` });
    const names = [['photo.png', 'photo.CUBE'], ['archive.tar.gz', 'archive.tar.CUBE'], ['plain', 'plain.CUBE'], ['', 'Untitled.CUBE']];
    for (const [name, file] of names) assert.equal(lookupFileName(name), file);
  });
});

describe('Turn into JPG', () => {
  const png = (buffer, width, height) => FileFormatRegistry.getFormat('PNG').encode([buffer], 0, width, height);

  // A picture with a smart-object layer above it that embeds `raster` as a PNG.
  function withSmartObject(alpha) {
    const doc = picture();
    const w = 16;
    const h = 12;
    const raster = new Uint8Array(w * h * 4);
    for (let i = 0; i < w * h; i++) raster.set([i * 3, 255 - i, (i * 7) % 256, alpha(i)], i * 4);
    const layer = new Layer({ name: 'Placed', rect: new Rect(4, 4, w, h), buffer: raster.slice() });
    doc.layers.push(layer);
    doc.selectedLayerIndices = [1];
    const file = embedFile(doc, layer, { id: 'a5b3c1d2-0000-4000-8000-000000000001', name: 'placed.png', fileType: 'png ', bytes: png(raster, w, h) });
    return { doc, layer, file, raster, tracker: new DocumentTracker({ getCurrentDoc: () => doc }) };
  }

  test('re-encodes an opaque embedded picture as a JPEG of quality 90, as one entry that undo takes back', () => {
    const { doc, layer, file, raster, tracker } = withSmartObject(() => 255);
    const pngBytes = file.bytes;
    const layerPixels = layer.buffer.slice();
    assert.equal(tracker.handleInput(action({ actionKind: Layer.dispatch$ })), true);
    assert.deepEqual([...file.bytes.subarray(0, 3)], [0xff, 0xd8, 0xff]);
    assert.deepEqual([file.name, file.fileType], ['placed.jpg', 'JPEG']);
    const expected = FileFormatRegistry.getFormat('JPG').encode([raster], 16, 12, [90]);
    assert.deepEqual(file.bytes, expected, 'the encoder at quality 90');
    const [decoded] = FileFormatRegistry.getFormat('JPG').decode(file.bytes);
    assert.deepEqual([decoded.rect.width, decoded.rect.height], [16, 12]);
    assert.deepEqual(layer.buffer, layerPixels, "the layer's pixels stay");
    assert.equal(doc.history.length, 1);
    assert.equal(doc.modified, true);
    assert.equal(AdjustFilterDialog.canOpenFadeOnActiveLayers(doc), false, 'nothing to fade');

    doc.history.undo();
    assert.deepEqual([file.bytes, file.name, file.fileType], [pngBytes, 'placed.png', 'png ']);
    doc.history.redo();
    assert.deepEqual(file.bytes, expected);
    assert.deepEqual([toasts, warnings], [[], []]);
  });

  test('changes nothing and says why for transparency, a layer that is no smart object, and a file that is no picture', () => {
    const cases = [
      ['one transparent pixel', (s) => {}, (i) => (i === 40 ? 254 : 255), 'The smart object contains transparency.'],
      ['not a smart object', (s) => delete s.layer.add.placedData, () => 255, 'Select a smart object first.'],
      ['its file missing', (s) => (s.doc.linkedFiles = []), () => 255, 'Select a smart object first.'],
      ['a file that is no picture', (s) => (s.file.bytes = new Uint8Array([1, 2, 3, 4, 5])), () => 255, "The smart object's file cannot be read as a picture."],
      ['a PNG cut short', (s) => (s.file.bytes = s.file.bytes.slice(0, 60)), () => 255, "The smart object's file cannot be read as a picture."],
    ];
    for (const [what, spoil, alpha, notice] of cases) {
      const s = withSmartObject(alpha);
      spoil(s);
      const bytes = s.file.bytes;
      toasts.length = 0;
      assert.equal(s.tracker.handleInput(action({ actionKind: Layer.dispatch$ })), true, what);
      assert.deepEqual(toasts, [notice], what);
      assert.equal(s.file.bytes, bytes, what);
      assert.equal(s.doc.history.length, 0, what);
      assert.equal(s.doc.modified, false, what);
    }
  });

  test('the other layer operations are declined for the controller to report', () => {
    const { tracker } = withSmartObject(() => 255);
    for (const kind of [Layer.mergeDown, Layer.newLayer, Layer.setSmartObjectStackMode, 'zzz', undefined])
      assert.equal(tracker.handleInput(action({ actionKind: kind })), false, String(kind));
  });
});

describe('Image > Image Rotation', () => {
  // A 5 × 3 picture, each pixel's red its x and green its y.
  function grid() {
    const w = 5;
    const h = 3;
    const buffer = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) buffer.set([x, y, 7, 255], (y * w + x) * 4);
    return Document.fromLayerFrames([{ rect: new Rect(0, 0, w, h), buffer }], { name: 'g.png' });
  }
  // [x, y] of the old pixel each new pixel holds, row by row.
  const sources = (doc) => {
    const layer = layerOf(doc);
    const out = [];
    for (let i = 0; i < layer.buffer.length; i += 4) out.push([layer.buffer[i], layer.buffer[i + 1]]);
    return out;
  };
  const perform = (doc, { uf, actionDescriptor }) => {
    const app = { getCurrentDoc: () => doc, logUnhandled: (...a) => warnings.push(`unhandled ${a[2]?.data?.uf ?? a[1]}`) };
    const event = Object.assign(new AppEvent(EventType.historyGrouped, true), { data: { uf, actionDescriptor } });
    services.actionRecorder.handle(app, event);
  };
  const rotate = (angle) => TransformToolBase.buildRotateOrFlipAction(true, angle);
  const flip = (axis) => TransformToolBase.buildRotateOrFlipAction(false, axis);

  const cases = [
    ['90° clockwise', rotate(90), [3, 5], (x, y) => [y, 2 - x]],
    ['90° anticlockwise', rotate(-90), [3, 5], (x, y) => [4 - y, x]],
    ['180°', rotate(-180), [5, 3], (x, y) => [4 - x, 2 - y]],
    ['flipped horizontally', flip('Hrzn'), [5, 3], (x, y) => [4 - x, y]],
    ['flipped vertically', flip('Vrtc'), [5, 3], (x, y) => [x, 2 - y]],
  ];
  for (const [what, row, [width, height], from] of cases) {
    test(`the menu row's action turns the whole canvas: ${what}, and undo turns it back`, () => {
      const doc = grid();
      const before = layerOf(doc).buffer.slice();
      perform(doc, row);
      assert.deepEqual([doc.width, doc.height], [width, height]);
      assert.deepEqual(layerOf(doc).rect, new Rect(0, 0, width, height));
      const expected = [];
      for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) expected.push(from(x, y));
      assert.deepEqual(sources(doc), expected);
      assert.equal(doc.history.length, 1);
      assert.deepEqual(doc.getRasterData().subarray(0, 8), layerOf(doc).buffer.subarray(0, 8), 'the composite follows');
      doc.history.undo();
      assert.deepEqual([doc.width, doc.height], [5, 3]);
      assert.deepEqual(layerOf(doc).buffer, before);
      assert.deepEqual(doc.getRasterData(), before);
      assert.deepEqual(warnings, []);
    });
  }

  test('every layer turns with the canvas, and an odd angle grows the canvas to hold it all', () => {
    const doc = grid();
    doc.layers.push(new Layer({ name: 'dot', rect: new Rect(4, 0, 1, 1), buffer: new Uint8Array([9, 9, 9, 255]) }));
    perform(doc, rotate(90));
    assert.deepEqual(doc.layers[1].rect, new Rect(2, 4, 1, 1), 'the top-right pixel goes to the bottom right');
    perform(doc, rotate(30));
    const c = Math.cos(Math.PI / 6);
    const s = Math.sin(Math.PI / 6);
    assert.deepEqual([doc.width, doc.height], [Math.ceil(3 * c + 5 * s), Math.ceil(3 * s + 5 * c)]);
    assert.equal(doc.history.length, 2);
    doc.history.undo();
    doc.history.undo();
    assert.deepEqual(doc.layers[1].rect, new Rect(4, 0, 1, 1));
  });

  test('a descriptor it cannot perform, or a document holding masks, changes nothing', () => {
    const doc = grid();
    const before = layerOf(doc).buffer.slice();
    const bad = [
      rotate(Number.NaN),
      rotate(Infinity),
      { uf: 'rotateEventEnum', actionDescriptor: {} },
      flip('Diag'),
      { uf: 'flip', actionDescriptor: { ...flip('Hrzn').actionDescriptor, null: { t: 'obj ', v: [{ t: 'Enmr', v: { classID: 'Lyr', typeID: 'Ordn', enum: 'Trgt' } }] } } },
    ];
    for (const row of bad) perform(doc, row);
    assert.equal(warnings.filter((w) => w.startsWith('unhandled')).length, bad.length, 'each reported as not performed');
    perform(doc, rotate(360));
    layerOf(doc).mask = { channel: new Uint8Array(15), rect: new Rect(0, 0, 5, 3) };
    perform(doc, rotate(90));
    assert.deepEqual(toasts, ["The canvas can be turned or flipped only while the document holds nothing but layers' pixels: no masks, channels, selection or paths."]);
    assert.deepEqual([doc.width, doc.height, doc.history.length], [5, 3, 0]);
    assert.deepEqual(layerOf(doc).buffer, before);
  });
});

describe('the patterns a style draws with', () => {
  const ptrn = (id) => ({ t: 'Objc', v: { classID: 'Ptrn', Nm: { t: 'TEXT', v: id }, Idnt: { t: 'TEXT', v: id } } });
  const store = ['p1', 'p2', 'p3'].map((id) => ({ id, name: id }));

  test('collect into the scratch document, once each, after what it holds', () => {
    const scratch = { add: { Patt: [store[2]] } };
    const overlay = { classID: 'Lefx', patternFill: { t: 'Objc', v: { classID: 'patternFill', Ptrn: ptrn('p2') } } };
    const bevel = { classID: 'Lefx', ebbl: { t: 'Objc', v: { classID: 'ebbl', Ptrn: ptrn('p3') } }, FrFX: { t: 'Objc', v: { Ptrn: ptrn('gone') } } };
    assert.deepEqual(LayerStyleRenderer.refreshPatternPickerWidgets(overlay, scratch, store), [store[2], store[1]]);
    assert.deepEqual(LayerStyleRenderer.refreshPatternPickerWidgets(bevel, scratch, store), [store[2], store[1]]);
    assert.deepEqual(LayerStyleRenderer.refreshPatternPickerWidgets({}, {}, store), []);
    const fresh = {};
    LayerStyleRenderer.refreshPatternPickerWidgets([overlay, bevel], fresh, null);
    assert.deepEqual(fresh.add.Patt, []);
  });
});
