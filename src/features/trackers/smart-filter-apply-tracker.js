// The tracker on EVENT_SMART_FILTER: the Filter menu's rows (and Puppet Warp,
// Shadows/Highlights) open the filter's parameter editor on the selected
// layer; filters the engine has are previewed and applied as one history
// entry. Last Filter repeats the last one applied in this run with its
// parameters.
import { get as t } from '../../core/i18n/locale.js';
import { showToast } from '../../core/toast.js';
import { FilterDefs } from '../filters/filter-defs.js';
import { defaultFilterDescriptor } from '../filters/filter-catalogue.js';
import { adjustableLayer, ParameterSession } from './parameter-session.js';

// Operations of this channel that are no filter of the catalogue.
const OTHER_OPERATIONS = Object.freeze({
  rigidTransform: 'tools.puppetWarp',
  adaptCorrect: ['VAR0/VAR1', 'styleOptions.toneRange.shadows', 'styleOptions.toneRange.highlights'],
});

export function filterLabelKey(id) {
  if (typeof id !== 'string') return null;
  if (Object.hasOwn(FilterDefs.names, id)) return FilterDefs.names[id];
  return Object.hasOwn(OTHER_OPERATIONS, id) ? OTHER_OPERATIONS[id] : null;
}

// The engine's filter as a kernel, painting with the application's colours.
function filterKernel(id, appData) {
  return {
    apply(pixels, rect, descriptor) {
      const out = new Uint8Array(pixels.length);
      const foreground = appData?.foregroundColor ?? 0x000000;
      const background = appData?.backgroundColor ?? 0xffffff;
      FilterDefs.applyFilterToPixels(id, { buffer: pixels, rect }, descriptor, foreground, background, { buffer: out, rect });
      return out;
    },
  };
}

export class SmartFilterApplyTracker {
  // The filter applied last in this run: {id, labelKey, descriptor}.
  lastFilter = null;

  // host answers getCurrentDoc() and holds appData; openEditor(session) shows
  // the session's dialog and answers whether it did.
  constructor(host, { openEditor = () => false } = {}) {
    this.host = host;
    this.openEditor = openEditor;
  }

  handleInput(event) {
    const data = event?.data ?? {};
    if (data.actionKind !== 'start' && data.actionKind !== 'applylast') return false;
    const doc = this.host.getCurrentDoc?.();
    if (data.actionKind === 'applylast') {
      if (doc && this.lastFilter) this.applyLast(doc);
      else if (doc) showToast(t('commandNotice.noLastFilter'));
      return true;
    }
    const labelKey = filterLabelKey(data.operationId);
    if (!labelKey) {
      console.warn(`Quillavent: there is no filter ${JSON.stringify(data.operationId)}`);
      return true;
    }
    if (!doc) {
      console.warn('Quillavent: a filter needs an open document');
      return true;
    }
    this.start(doc, data.operationId, labelKey);
    return true;
  }

  #kernel(id) {
    return FilterDefs.hasKernel(id) ? filterKernel(id, this.host.appData) : null;
  }

  #remember(id, labelKey) {
    return (descriptor) => {
      this.lastFilter = { id, labelKey, descriptor: structuredClone(descriptor) };
    };
  }

  // The filter's session on the selected layer, shown in its editor; null when
  // there is none (the user was told why).
  start(doc, id, labelKey = filterLabelKey(id)) {
    const kernel = this.#kernel(id);
    const layer = kernel ? adjustableLayer(doc) : null;
    if (kernel && !layer) return null;
    const descriptor = defaultFilterDescriptor(id);
    const session = new ParameterSession({ doc, layer, id, labelKey, descriptor, kernel, onApplied: this.#remember(id, labelKey) });
    if (this.openEditor(session)) return session;
    session.cancel();
    return null;
  }

  // Applies the last filter again, with its parameters, without an editor.
  applyLast(doc) {
    const { id, labelKey, descriptor } = this.lastFilter;
    const layer = adjustableLayer(doc);
    if (!layer) return false;
    const session = new ParameterSession({
      doc, layer, id, labelKey, descriptor: structuredClone(descriptor), kernel: this.#kernel(id), onApplied: this.#remember(id, labelKey),
    });
    const applied = session.apply();
    if (!applied) session.cancel();  // ends the change it began, so undo works again
    return applied;
  }
}
