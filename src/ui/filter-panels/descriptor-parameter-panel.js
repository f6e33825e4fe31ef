// The editor of any filter or adjustment that has no editor of its own: one
// labelled control per parameter of its descriptor, each writing what the user
// sets back into the descriptor. Nested values (lists, objects, references)
// get no control and stay as they are.
//
// The filters are found through the engine, so this module loads once the
// engine has (see main.js).
import { AppEvent, EventType } from '../../core/events.js';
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
    // [key, control] in the descriptor's order.
    this.controls = [];
    for (const [key, value] of Object.entries(descriptor ?? {})) {
      const make = value && typeof value === 'object' ? CONTROLS[value.t] : undefined;
      const control = make ? make(PARAMETER_LABELS[key] ?? key, value) : null;
      if (!control) continue;
      control.widget.on(EventType.widgetSelect, () => this.#edited(key, control));
      this.el.append(control.widget.el);
      this.controls.push([key, control]);
    }
  }

  // The control of a parameter key, or null when it has none.
  controlOf(key) {
    return this.controls.find(([k]) => k === key)?.[1].widget ?? null;
  }

  #edited(key, control) {
    if (!control.read()) return;
    const evt = new AppEvent(EventType.widgetSelect, false);
    evt.data = { key, value: this.descriptor[key] };
    this.dispatch(evt);
  }

  buildUI() {
    for (const [, control] of this.controls) control.widget.buildUI();
  }
}

// Where an editor of its own has registered, it stays.
const registerGeneric = (id) => {
  if (!FilterParameterPanel.has(id)) FilterParameterPanel.register(id, DescriptorParameterPanel);
};
for (const key of Object.keys(AdjustmentEngine.names)) registerGeneric(key);
for (const entry of FilterDefs.filterMenuGroups)
  for (const id of entry.filterIds ?? [entry.filterClassId]) if (defaultFilterDescriptor(id) != null) registerGeneric(id);
