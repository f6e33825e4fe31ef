// The editor of any filter or adjustment that has no editor of its own: one
// labelled control per parameter of its descriptor, each writing what the user
// sets back into the descriptor. A nested object is a titled group of its own
// parameters, a list of plain values one row of fields; references and texts
// get no control and stay as they are.
//
// The filters are found through the engine, so this module loads once the
// engine has (see main.js).
import { makeElement } from '../../core/dom.js';
import { AppEvent, EventType } from '../../core/events.js';
import { get as t } from '../../core/i18n/locale.js';
import { AdjustmentEngine } from '../../features/adjustments/adjustment-engine.js';
import { defaultFilterDescriptor } from '../../features/filters/filter-catalogue.js';
import { FilterDefs } from '../../features/filters/filter-defs.js';
import { Checkbox } from '../widgets/controls/checkbox.js';
import { Dropdown } from '../widgets/controls/dropdown.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { FilterParameterPanel } from './filter-parameter-panel.js';
import { ENUM_CHOICES, PARAMETER_LABELS, UNIT_TEXTS } from './parameter-vocabulary.js';

class NumberField extends TextInput {
  constructor(labelKey, unitText) {
    super(labelKey, unitText, 6);
    this.input.type = 'number';
    this.input.step = 'any';
  }
}

// The field's number, or null while it holds none.
function numberIn(field) {
  const text = String(field.getValue()).trim();
  const n = text === '' ? NaN : Number(text);
  return Number.isFinite(n) ? n : null;
}

// Per value tag: the control for a value {t, v}, or null when there is none,
// with `read` writing the control's state into the value (false when the
// control holds nothing to write).
const CONTROLS = {
  UntF(label, value) {
    if (typeof value.v?.val !== 'number') return null;
    const widget = new NumberField(label, UNIT_TEXTS[value.v.type] ?? value.v.type ?? null);
    widget.setValue(value.v.val);
    return { widget, read: () => write(numberIn(widget), (n) => (value.v.val = n)) };
  },
  long(label, value) {
    const widget = new NumberField(label, null);
    widget.setValue(value.v);
    return { widget, read: () => write(numberIn(widget), (n) => (value.v = Math.floor(n + 0.5))) };
  },
  doub(label, value) {
    const widget = new NumberField(label, null);
    widget.setValue(value.v);
    return { widget, read: () => write(numberIn(widget), (n) => (value.v = n)) };
  },
  bool(label, value) {
    const widget = new Checkbox(label);
    widget.setValue(value.v);
    return { widget, read: () => write(widget.getValue(), (b) => (value.v = b)) };
  },
  enum(label, value) {
    const [typeID, current] = Object.entries(value.v ?? {})[0] ?? [];
    const known = ENUM_CHOICES[typeID];
    const index = known?.findIndex(([code]) => code === current) ?? -1;
    if (index < 0) return null;
    const widget = new Dropdown(label, known.map(([, labelKey]) => labelKey));
    widget.setValue(index);
    return { widget, read: () => write(known[widget.getValue()]?.[0] ?? null, (code) => (value.v = { [typeID]: code })) };
  },
};

function write(x, set) {
  if (x == null) return false;
  set(x);
  return true;
}

export class DescriptorParameterPanel extends FilterParameterPanel {
  constructor(id, descriptor = defaultFilterDescriptor(id)) {
    super(id, descriptor);
    this.el.classList.add('qv-descriptor-parameters');
    // [path, control] in the descriptor's order; a nested parameter's path
    // joins its keys and list indices with dots ("Adjs.0.Gmm").
    this.controls = [];
    // [legend element, label key, number shown after it or null]
    this.legends = [];
    this.#build(this.el, descriptor ?? {}, []);
  }

  #build(container, object, path) {
    for (const [key, value] of Object.entries(object)) {
      if (!value || typeof value !== 'object') continue;
      const label = PARAMETER_LABELS[key] ?? key;
      const at = [...path, key];
      if (value.t === 'Objc') this.#group(container, label, null, value.v ?? {}, at);
      else if (value.t === 'VlLs' && Array.isArray(value.v)) this.#list(container, label, value.v, at);
      else this.#control(container, label, value, at);
    }
  }

  #control(container, label, value, at) {
    const make = CONTROLS[value.t];
    const control = make ? make(label, value) : null;
    if (!control) return false;
    control.widget.on(EventType.widgetSelect, () => this.#edited(at[0], control));
    container.append(control.widget.el);
    this.controls.push([at.join('.'), control]);
    return true;
  }

  // A group that would hold no control is left out.
  #group(container, label, number, object, at) {
    const group = makeElement('fieldset', 'qv-parameter-group');
    const legend = makeElement('legend', 'qv-parameter-legend');
    group.append(legend);
    const before = this.controls.length;
    this.#build(group, object, at);
    if (this.controls.length === before) return;
    this.legends.push([legend, label, number]);
    container.append(group);
  }

  // Plain values share one labelled row; objects are numbered groups.
  #list(container, label, items, at) {
    const row = makeElement('div', 'qv-control qv-parameter-row');
    const rowLabel = makeElement('span', 'qv-control-label');
    row.append(rowLabel);
    const objects = items.filter((item) => item?.t === 'Objc').length;
    let shown = 0;
    items.forEach((item, i) => {
      if (!item || typeof item !== 'object') return;
      if (item.t === 'Objc') this.#group(container, label, objects > 1 ? i + 1 : null, item.v ?? {}, [...at, String(i)]);
      else if (this.#control(row, null, item, [...at, String(i)])) shown++;
    });
    if (shown === 0) return;
    this.legends.push([rowLabel, label, null]);
    container.append(row);
  }

  // The control of a parameter (its path), or null when it has none.
  controlOf(path) {
    return this.controls.find(([k]) => k === path)?.[1].widget ?? null;
  }

  #edited(key, control) {
    if (!control.read()) return;
    const evt = new AppEvent(EventType.widgetSelect, false);
    evt.data = { key, value: this.descriptor[key] };
    this.dispatch(evt);
  }

  buildUI() {
    for (const [, control] of this.controls) control.widget.buildUI();
    for (const [el, label, number] of this.legends) el.textContent = number == null ? t(label) : `${t(label)} ${number}`;
  }
}

// Where an editor of its own has registered, it stays.
const registerGeneric = (id) => {
  if (!FilterParameterPanel.has(id)) FilterParameterPanel.register(id, DescriptorParameterPanel);
};
for (const key of Object.keys(AdjustmentEngine.names)) registerGeneric(key);
for (const entry of FilterDefs.filterMenuGroups)
  for (const id of entry.filterIds ?? [entry.filterClassId]) if (defaultFilterDescriptor(id) != null) registerGeneric(id);
