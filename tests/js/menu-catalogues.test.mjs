// The catalogues the menus are generated from and the actions they carry:
// labels that resolve, adjustment layers, layer styles, trims and fills.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { get as t, Locale } from '../../src/core/i18n/locale.js';
import { CropToolBase } from '../../src/document/tools/crop-tool-base.js';
import { buildShapeAction } from '../../src/document/tools/shape-actions.js';
import { FilterDefs } from '../../src/features/filters/filter-defs.js';
import { LayerStyleDialog } from '../../src/ui/dialogs/layer-style-dialog.js';
import { createMenuBarData } from '../../src/ui/menu/menu-bar-data.js';
import { engineForTests } from './helpers/engine.mjs';
import { englishTable, findRow } from './helpers/menus.mjs';

let data;
before(async () => {
  await engineForTests();
  Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } });
  data = createMenuBarData(() => []);
});

// Every label of the tree with the path of rows that leads to it.
function labels() {
  const out = [];
  const walk = (items, where) =>
    items.forEach((item) => {
      out.push([where, item.name]);
      if (item.sub) walk(item.sub, `${where} > ${t(item.name)}`);
    });
  data.forEach((top) => {
    out.push(['', top.name]);
    walk(top.items, t(top.name));
  });
  return out;
}

describe('labels', () => {
  test('every key the tree names has an English text', () => {
    const keys = labels().flatMap(([where, name]) => (Array.isArray(name) ? name : [name]).map((k) => [where, k]));
    const missing = keys.filter(([, k]) => /^[a-z][A-Za-z0-9]*(\.[A-Za-z0-9]+)*$/.test(k) && t(k) === k);
    assert.deepEqual(missing, []);
  });

  test('templates fill their parts', () => {
    assert.equal(t(findRow(data, 'Image', 'Adjustments').item.sub[16].name), 'Shadows/Highlights');
    assert.deepEqual(findRow(data, 'Image', 'Transform').item.sub.map((i) => t(i.name)),
      ['Rotate 90° ↻', 'Rotate 90° ↺', 'Rotate 180°', 'Flip Horizontally', 'Flip Vertically']);
  });

  test('every filter of the Filter menu has a label', () => {
    const ids = FilterDefs.filterMenuGroups.flatMap((g) => (g.filterClassId ? [g.filterClassId] : g.filterIds));
    assert.equal(ids.length, 51);
    assert.deepEqual(ids.filter((id) => !FilterDefs.names[id]), []);
  });
});

describe('generated submenus', () => {
  test('New Adjustment Layer makes each adjustment under its descriptor class', () => {
    const actions = findRow(data, 'Layer', 'New Adjustment Layer').action.sub;
    const classes = actions.map((a) => a.payload.actionDescriptor.Usng.v.Type.v.classID);
    assert.deepEqual(classes, ['BrgC', 'Lvls', 'Crvs', 'Exps', 'vibrance', 'HStr', 'ClrB', 'BanW', 'photoFilter', 'ChnM',
      'colorLookup', 'Invr', 'Pstr', 'Thrs', 'GdMp', 'SlcC', 'rplc']);
    assert.deepEqual(actions[0].payload, {
      uf: 'make',
      actionDescriptor: {
        classID: 'Mk',
        null: { t: 'obj ', v: [{ t: 'Clss', v: { classID: 'AdjL' } }] },
        Usng: {
          t: 'Objc',
          v: {
            classID: 'AdjL',
            Type: {
              t: 'Objc',
              v: { classID: 'BrgC', Brgh: { t: 'long', v: 0 }, Cntr: { t: 'long', v: 0 }, useLegacy: { t: 'bool', v: false } },
            },
          },
        },
      },
    });
    // Invert has no parameters: an empty descriptor of its class.
    assert.deepEqual(actions[11].payload.actionDescriptor.Usng.v.Type.v, { classID: 'Invr' });
    const items = findRow(data, 'Layer', 'New Adjustment Layer').item.sub;
    assert.deepEqual(items.flatMap((i, n) => (i.separatorAfter ? [n] : [])), [3, 10, 15]);
  });

  test('the Layers panel variant puts the three fill layers first', () => {
    const items = LayerStyleDialog.buildAdjustmentLayerMenuItems(true);
    const actions = LayerStyleDialog.buildAdjustmentLayerMenuActions(true);
    assert.deepEqual([items.length, actions.length], [20, 20]);
    assert.deepEqual(items.slice(0, 4).map((i) => t(i.name)), ['Colour Fill', 'Gradient Fill', 'Pattern Fill', 'Brightness/Contrast']);
  });

  test('Layer Style opens the dialog on each effect, then Scale Effects and the effects switch', () => {
    const style = findRow(data, 'Layer', 'Layer Style');
    assert.deepEqual(style.item.sub.map((i) => t(i.name)), ['Blending Options', 'Bevel and Emboss', 'Stroke', 'Inner Shadow', 'Inner Glow',
      'Satin', 'Colour Overlay', 'Gradient Overlay', 'Pattern Overlay', 'Outer Glow', 'Drop Shadow', 'Scale Effects',
      'Enable Layer Effects Disable Layer Effects']);
    assert.deepEqual(style.item.sub.flatMap((i, n) => (i.separatorAfter ? [n] : [])), [0, 10]);
    assert.deepEqual(style.action.sub.slice(1, 11).map((a) => a.payload.index), [...Array(10).keys()].map((n) => [n, 0]));
    assert.deepEqual(style.action.sub[11].payload, {
      dispatchKind: 'dispatchAppDialogRouter',
      dialogRouteId: 'scaleeffects',
      initialValue: 100,
      deferredDispatch: { appEventType: 'documentAction', documentModelType: 'EVENT_PLUGIN', payload: { actionKind: 'scaleeffects' } },
    });
    const bare = LayerStyleDialog.buildLayerEffectMenuItems(false);
    assert.deepEqual([bare.length, !!bare.at(-1).separatorAfter], [11, false]);
  });
});

describe('recordable actions', () => {
  test('trim by the top-left colour on all sides, or by another rule on chosen sides', () => {
    const sides = (d) => ['Top', 'Left', 'Btom', 'Rght'].map((k) => d[k].v);
    const all = CropToolBase.buildTrimAction(0).actionDescriptor;
    assert.deepEqual([all.trimBasedOn.v.trimBasedOn, ...sides(all)], ['topLeftPixelColor', true, true, true, true]);
    const some = CropToolBase.buildTrimAction(2, { Top: false, Rght: false }).actionDescriptor;
    assert.deepEqual([some.trimBasedOn.v.trimBasedOn, ...sides(some)], ['Trns', false, true, true, false]);
    assert.deepEqual(findRow(data, 'Image', 'Trim').action.payload, CropToolBase.buildTrimAction(0));
  });

  test('fill layers are content layers holding a gradient or a pattern fill', () => {
    const type = (kind) => buildShapeAction(kind).actionDescriptor.Usng.v.Type.v;
    assert.equal(type(1).classID, 'gradientLayer');
    assert.equal(type(1).Grad.v.Clrs.v.length, 2);
    assert.equal(type(2).classID, 'patternLayer');
    assert.throws(() => buildShapeAction(7), RangeError);
  });
});
