// The filter and adjustment catalogue as the menus and editors see it through
// the real engine: which rows open an editor, which editors are registered,
// and the generic editor that builds its controls from a descriptor.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { EventType } from '../../src/core/events.js';
import { get as t, Locale } from '../../src/core/i18n/locale.js';
import { AdjustmentEngine } from '../../src/features/adjustments/adjustment-engine.js';
import { defaultFilterDescriptor } from '../../src/features/filters/filter-catalogue.js';
import { FilterDefs } from '../../src/features/filters/filter-defs.js';
import { FilterParameterPanel } from '../../src/ui/filter-panels/filter-parameter-panel.js';
import { ENUM_CHOICES, PARAMETER_LABELS } from '../../src/ui/filter-panels/parameter-vocabulary.js';
import { createMenuBarData } from '../../src/ui/menu/menu-bar-data.js';
import { engineForTests } from './helpers/engine.mjs';
import { englishTable, findRow } from './helpers/menus.mjs';

// Just enough of the DOM for the form controls: elements keep their children,
// fields and listeners, and `fire` plays a user's input.
class FakeElement {
  constructor(tagName) {
    Object.assign(this, { tagName, children: [], listeners: new Map(), style: {}, className: '', textContent: '' });
    Object.assign(this, { value: '', checked: false, type: '', selectedIndex: -1 });
    this.classList = { add: (c) => (this.className = `${this.className} ${c}`.trim()) };
  }

  append(...els) {
    this.children.push(...els);
  }

  prepend(...els) {
    this.children.unshift(...els);
  }

  replaceChildren(...els) {
    this.children = els;
  }

  get options() {
    return this.children;
  }

  addEventListener(type, fn) {
    if (!this.listeners.has(type)) this.listeners.set(type, []);
    this.listeners.get(type).push(fn);
  }

  fire(type) {
    for (const fn of this.listeners.get(type) ?? []) fn({ type });
  }

  find(className) {
    return this.children.find((c) => c.className.split(' ').includes(className)) ?? null;
  }
}

let data;
let DescriptorParameterPanel;
before(async () => {
  await engineForTests();
  ({ DescriptorParameterPanel } = await import('../../src/ui/filter-panels/descriptor-parameter-panel.js'));
  Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } });
  data = createMenuBarData(() => []);
  globalThis.document = { createElement: (tagName) => new FakeElement(tagName) };
});
after(() => delete globalThis.document);

const FILTERS_WITH_PARAMETERS = ['Normal Map', 'Box Blur', 'Gaussian Blur', 'Lens Blur', 'Motion Blur', 'Radial Blur',
  'Surface Blur', 'Displace', 'Pinch', 'Polar Coordinates', 'Ripple', 'Shear', 'Spherize', 'Twirl', 'Wave', 'Add Noise',
  'Dust & Scratches', 'Median', 'Colour Halftone', 'Crystallise', 'Mezzotint', 'Mosaic', 'Pointillise', 'Clouds',
  'Difference Clouds', 'Lens Flare', 'Smart Sharpen', 'Unsharp Mask', 'Diffuse', 'Emboss', 'Oil Paint', 'Trace Contour',
  'Wind', 'High Pass', 'Maximum', 'Minimum', 'Offset'];
const FILTERS_WITHOUT = ['Average', 'Blur', 'Blur More', 'Despeckle', 'Fragment', 'Sharpen', 'Sharpen Edges',
  'Sharpen More', 'Find Edges', 'Solarize'];
const filterIds = () => FilterDefs.filterMenuGroups.flatMap((g) => g.filterIds ?? []);
const shown = (items) => items.map((i) => t(i.name) + (i.opensDialog ? '...' : ''));

describe('the menus', () => {
  test('the Filter menu marks exactly the filters that take parameters, and the four fixed rows', () => {
    const filter = data.find((m) => t(m.name) === 'Filter');
    const rows = filter.items.flatMap((item) => item.sub ?? []);
    assert.deepEqual(rows.filter((i) => i.opensDialog).map((i) => t(i.name)), FILTERS_WITH_PARAMETERS);
    assert.deepEqual(rows.filter((i) => !i.opensDialog).map((i) => t(i.name)), FILTERS_WITHOUT);
    assert.deepEqual(shown(filter.items.slice(1, 5)), ['Filter Gallery...', 'Camera Raw Filter...', 'Lens Correction...', 'Liquify...']);
    assert.deepEqual(shown(findRow(data, 'Filter', 'Blur').item.sub), ['Average', 'Blur', 'Blur More', 'Box Blur...',
      'Gaussian Blur...', 'Lens Blur...', 'Motion Blur...', 'Radial Blur...', 'Surface Blur...']);
  });

  test('every adjustment row and every new adjustment layer row opens an editor', () => {
    const adjustments = findRow(data, 'Image', 'Adjustments').item.sub;
    assert.deepEqual(adjustments.filter((i) => !i.opensDialog).map((i) => t(i.name)), ['Desaturate']);
    assert.equal(adjustments.filter((i) => i.opensDialog).length, 18);
    const layers = findRow(data, 'Layer', 'New Adjustment Layer').item.sub;
    assert.deepEqual(layers.map((i) => !!i.opensDialog), Object.keys(AdjustmentEngine.names).map(() => true));
  });
});

describe('the editor table', () => {
  test('the generic editor is registered under every adjustment key and every filter with parameters', () => {
    const expected = [...Object.keys(AdjustmentEngine.names), ...filterIds().filter((id) => defaultFilterDescriptor(id))];
    assert.equal(expected.length, 17 + FILTERS_WITH_PARAMETERS.length);
    for (const id of expected) assert.equal(FilterParameterPanel.get(id), DescriptorParameterPanel, id);
    for (const id of ['Blr ', 'Avrg', 'GEfc', 'LqFy', 'Zzzz']) assert.equal(FilterParameterPanel.has(id), false, id);
    assert.equal(FilterParameterPanel.get('Zzzz'), null);
  });

  test('only parameter editors may register', () => {
    assert.throws(() => FilterParameterPanel.register('Zzzz', class {}), TypeError);
    assert.throws(() => FilterParameterPanel.register('Zzzz', null), TypeError);
    assert.equal(FilterParameterPanel.has('Zzzz'), false);
  });

  test('every parameter the defaults give a control or a group has an English label, every enumeration its default among the choices', () => {
    const unlabelled = [];
    const noChoices = [];
    // Nested objects and lists are walked as the editor walks them.
    const walk = (object, where) => {
      for (const [key, value] of Object.entries(object)) {
        if (!value || typeof value !== 'object') continue;
        const items = value.t === 'VlLs' ? value.v : [value];
        for (const item of items) {
          if (item?.t === 'Objc') walk(item.v, `${where}.${key}`);
          if (!['UntF', 'long', 'doub', 'bool', 'enum', 'Objc'].includes(item?.t)) continue;
          if (item.t === 'enum') {
            const [[typeID, code]] = Object.entries(item.v);
            if (!ENUM_CHOICES[typeID]?.some(([c]) => c === code)) {
              noChoices.push(`${where}.${key}`);
              continue;
            }
          }
          if (t(PARAMETER_LABELS[key] ?? key) === (PARAMETER_LABELS[key] ?? key)) unlabelled.push(`${where}.${key}`);
        }
      }
    };
    for (const id of [...Object.keys(AdjustmentEngine.names), ...filterIds()]) walk(defaultFilterDescriptor(id) ?? {}, id);
    assert.deepEqual([...new Set(unlabelled)], []);
    // The depth source of Lens Blur and the gradient's kinds are the enumerations whose choices are not known.
    assert.deepEqual([...new Set(noChoices)], ['grdm.Grad.GrdF', 'grdm.Grad.Clrs.Type', 'Bokh.BkDi']);
    const choiceLabels = Object.values(ENUM_CHOICES).flatMap((c) => c.map(([, key]) => key));
    assert.deepEqual(choiceLabels.filter((key) => t(key) === key), []);
  });
});

describe('the descriptor editor', () => {
  const sample = () => ({
    classID: 'Smpl',
    Rds: { t: 'UntF', v: { type: '#Pxl', val: 4.5 } },
    Thsh: { t: 'long', v: 3 },
    Zzzz: { t: 'doub', v: 1.5 },
    Mnch: { t: 'bool', v: true },
    UndA: { t: 'enum', v: { UndA: 'RptE' } },
    BkDi: { t: 'enum', v: { BtDi: 'BeIn' } },
    Nm: { t: 'TEXT', v: 'name' },
    Chnl: { t: 'obj ', v: [{ t: 'Enmr', v: { classID: 'Chnl', typeID: 'Chnl', enum: 'Cmps' } }] },
  });
  const labelOf = (widget) => widget.el.find('qv-control-label')?.textContent;

  test('builds one labelled control per scalar parameter, and none for references, texts or unknown values', () => {
    const panel = new DescriptorParameterPanel('Smpl', sample());
    assert.deepEqual(panel.controls.map(([key]) => key), ['Rds', 'Thsh', 'Zzzz', 'Mnch', 'UndA']);
    assert.deepEqual(panel.el.children, panel.controls.map(([, c]) => c.widget.el));
    const rds = panel.controlOf('Rds');
    assert.deepEqual([labelOf(rds), rds.input.value, rds.input.type, rds.el.find('qv-control-unit').textContent],
      ['Radius', '4.5', 'number', 'px']);
    assert.equal(panel.controlOf('Thsh').el.find('qv-control-unit'), null);
    assert.equal(labelOf(panel.controlOf('Zzzz')), 'Zzzz', 'a key without a label shows as itself');
    assert.equal(panel.controlOf('Mnch').input.checked, true);
    const undefinedAreas = panel.controlOf('UndA');
    assert.deepEqual(undefinedAreas.select.options.map((o) => o.textContent), ['Wrap Around', 'Repeat Edge Pixels']);
    assert.equal(undefinedAreas.getValue(), 1);
    assert.equal(new DescriptorParameterPanel('nvrt').controls.length, 0);
  });

  test('writes each edit back into the descriptor and announces it', () => {
    const descriptor = sample();
    const panel = new DescriptorParameterPanel('Smpl', descriptor);
    const heard = [];
    panel.on(EventType.widgetSelect, (e) => heard.push(e.data));
    const type = (key, text) => {
      panel.controlOf(key).input.value = text;
      panel.controlOf(key).input.fire('input');
    };
    type('Rds', '12.25');
    type('Thsh', '2.5');
    type('Zzzz', '-0.75');
    panel.controlOf('Mnch').input.checked = false;
    panel.controlOf('Mnch').input.fire('change');
    panel.controlOf('UndA').select.selectedIndex = 0;
    panel.controlOf('UndA').select.fire('change');
    assert.deepEqual(heard.map((d) => d.key), ['Rds', 'Thsh', 'Zzzz', 'Mnch', 'UndA']);
    assert.equal(heard[0].value, descriptor.Rds);
    const expected = sample();
    Object.assign(expected, {
      Rds: { t: 'UntF', v: { type: '#Pxl', val: 12.25 } },
      Thsh: { t: 'long', v: 3 },
      Zzzz: { t: 'doub', v: -0.75 },
      Mnch: { t: 'bool', v: false },
      UndA: { t: 'enum', v: { UndA: 'WrpA' } },
    });
    assert.deepEqual(descriptor, expected);
    assert.equal(panel.getDescriptor(), descriptor);

    // A field that holds no number leaves the value and says nothing.
    type('Rds', '');
    type('Thsh', 'abc');
    assert.equal(heard.length, 5);
    assert.deepEqual([descriptor.Rds.v.val, descriptor.Thsh.v], [12.25, 3]);
  });

  test('shows nested parameters: an object as a titled group, a list of values as one row, lists of objects numbered', () => {
    const texts = (el) => [el.textContent, ...el.children.flatMap(texts)].filter(Boolean);
    const levels = new DescriptorParameterPanel('levl');
    levels.buildUI();
    assert.deepEqual(levels.controls.map(([path]) => path), ['Adjs.0.Inpt.0', 'Adjs.0.Inpt.1', 'Adjs.0.Gmm', 'Adjs.0.Otpt.0', 'Adjs.0.Otpt.1']);
    assert.deepEqual(texts(levels.el), ['Adjustments', 'Input', 'Gamma Correction', 'Output']);
    assert.deepEqual(levels.controls.map(([, c]) => c.widget.input.value), ['0', '255', '1', '0', '255']);
    const heard = [];
    levels.on(EventType.widgetSelect, (e) => heard.push(e.data));
    levels.controlOf('Adjs.0.Inpt.1').input.value = '240';
    levels.controlOf('Adjs.0.Inpt.1').input.fire('input');
    assert.deepEqual(levels.descriptor.Adjs.v[0].v.Inpt.v, [{ t: 'long', v: 0 }, { t: 'long', v: 240 }]);
    assert.deepEqual(heard, [{ key: 'Adjs', value: levels.descriptor.Adjs }]);

    const curves = new DescriptorParameterPanel('curv');
    curves.buildUI();
    assert.deepEqual(texts(curves.el), ['Adjustments', 'Curve point 1', 'Horizontal', 'Vertical', 'Curve point 2', 'Horizontal', 'Vertical']);
    // A group with nothing to set inside is left out.
    const empty = new DescriptorParameterPanel('Smpl', { Grad: { t: 'Objc', v: { Nm: { t: 'TEXT', v: 'x' } } } });
    assert.deepEqual([empty.controls, empty.el.children], [[], []]);
  });

  test('opened on an id alone, it edits a fresh copy of the defaults', () => {
    const panel = new DescriptorParameterPanel('GsnB');
    assert.equal(panel.descriptor.classID, 'GsnB');
    panel.controlOf('Rds').input.value = '30';
    panel.controlOf('Rds').input.fire('input');
    assert.equal(panel.descriptor.Rds.v.val, 30);
    assert.equal(FilterDefs.create('GsnB').Rds.v.val, 1);
  });
});

describe('pixels', () => {
  test('unsharp mask still applies; the other filters still have no pixels', () => {
    const rect = { x: 0, y: 0, width: 3, height: 1 };
    const source = { buffer: new Uint8Array([0, 0, 0, 255, 200, 200, 200, 255, 0, 0, 0, 255]), rect };
    const destination = { buffer: new Uint8Array(12), rect };
    FilterDefs.applyFilterToPixels('UnsM', source, FilterDefs.create('UnsM'), 0, 0, destination);
    assert.deepEqual([...destination.buffer.subarray(4, 8)], [255, 255, 255, 255]);
    assert.throws(() => FilterDefs.applyFilterToPixels('GsnB', source, FilterDefs.create('GsnB'), 0, 0, destination),
      /filter: unknown filter GsnB/);
  });
});
