// A dialog that asks for one number and hands it on: the route's
// deferredDispatch (a menu action) is dispatched with the value added to its
// payload. Layer Style > Scale Effects opens it with initialValue 100.
import { fill, get as t } from '../../core/i18n/locale.js';
import { buildMenuAppEvent } from '../menu/menu-action-dispatch.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { FormDialog, parseDecimal } from './form-dialog.js';

export const SCALE_EFFECTS_ROUTE_ID = 'scaleeffects';

export class NumericDialog extends FormDialog {
  // {min, max} bound the value; unit is shown after the field.
  constructor(app, { titleKey, routeId, labelKey, unit = null, min, max }) {
    super(titleKey, routeId, { needsDocument: true });
    Object.assign(this, { app, min, max });
    this.deferredDispatch = null;
    this.valueField = this.addField(new TextInput(labelKey, unit, 6));
  }

  open(doc, routeFields = {}) {
    super.open(doc);
    this.deferredDispatch = routeFields?.deferredDispatch ?? null;
    const initial = Number(routeFields?.initialValue);
    this.valueField.setValue(String(Number.isFinite(initial) ? initial : this.min));
  }

  apply() {
    const value = parseDecimal(this.valueField.getValue(), this.min, this.max);
    if (value == null) return fill('numericDialog.range', this.min, this.max);
    if (!this.deferredDispatch || !this.app) return true;
    const { payload, ...rest } = this.deferredDispatch;
    const evt = buildMenuAppEvent({ ...rest, payload: { ...(payload ?? {}), value } });
    // What performs nothing says so under the dialog's name.
    evt.commandLabel = t(this.titleKey);
    // Sent while the dialog is still open: as its own event, which the
    // controller's guard on document changes lets through.
    evt.target = this;
    this.app.dispatch(evt);
    return true;
  }
}

registerCoreDialog(
  SCALE_EFFECTS_ROUTE_ID,
  ({ controller } = {}) =>
    new NumericDialog(controller, { titleKey: 'Scale Effects', routeId: SCALE_EFFECTS_ROUTE_ID, labelKey: 'properties.scale', unit: '%', min: 1, max: 1000 }),
);
