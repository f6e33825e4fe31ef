// The tracker on EVENT_ADJUSTMENT: Image > Adjustments and Apply Image open
// the adjustment's parameter editor on the selected layer. Where the editor
// has the adjustment's kernel, the session previews it and applies it as one
// history entry; elsewhere the editor shows the parameters and says it
// cannot apply them.
import { AdjustmentEngine } from '../adjustments/adjustment-engine.js';
import { AdjustmentKernels } from '../adjustments/adjustment-kernels.js';
import { defaultFilterDescriptor } from '../filters/filter-catalogue.js';
import { adjustableLayer, ParameterSession } from './parameter-session.js';

export const APPLY_IMAGE_KEY = 'aply';

export function adjustmentLabelKey(key) {
  if (key === APPLY_IMAGE_KEY) return 'edit.applyImage';
  return Object.hasOwn(AdjustmentEngine.names, key) ? AdjustmentEngine.names[key] : null;
}

export class AdjustmentPreviewTracker {
  // host answers getCurrentDoc(); openEditor(session) shows the session's
  // dialog and answers whether it did.
  constructor(host, { openEditor = () => false } = {}) {
    this.host = host;
    this.openEditor = openEditor;
  }

  handleInput(event) {
    const data = event?.data ?? {};
    if (data.actionKind !== 'start') return false;
    const labelKey = adjustmentLabelKey(data.adjustmentKey);
    if (!labelKey) {
      console.warn(`Quillavent: there is no adjustment ${JSON.stringify(data.adjustmentKey)}`);
      return true;
    }
    const doc = this.host.getCurrentDoc?.();
    if (!doc) {
      console.warn('Quillavent: an adjustment needs an open document');
      return true;
    }
    this.start(doc, data.adjustmentKey, labelKey);
    return true;
  }

  // The session of the adjustment on the document's selected layer, shown in
  // its editor; null when there is none (the user was told why).
  start(doc, key, labelKey = adjustmentLabelKey(key)) {
    const kernel = AdjustmentKernels.get(key);
    const layer = kernel ? adjustableLayer(doc) : null;
    if (kernel && !layer) return null;
    const session = new ParameterSession({ doc, layer, id: key, labelKey, descriptor: defaultFilterDescriptor(key), kernel });
    if (this.openEditor(session)) return session;
    session.cancel();
    return null;
  }
}
