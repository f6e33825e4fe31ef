// The shared frame of a labelled form control: a label text before the field,
// and widgetSelect (which does not bubble) when the user changes the value.
import { AppEvent, EventType } from '../../../core/events.js';
import { makeElement } from '../../../core/dom.js';
import { get as t } from '../../../core/i18n/locale.js';
import { BaseWidget } from '../base-widget.js';

export class FormControl extends BaseWidget {
  constructor(className, labelKey) {
    super(makeElement('label', `qv-control ${className}`));
    this.labelKey = labelKey;
    this.labelEl = makeElement('span', 'qv-control-label');
    if (labelKey != null) this.el.append(this.labelEl);
  }

  notifyChange() {
    this.dispatch(new AppEvent(EventType.widgetSelect, false));
  }

  buildUI() {
    if (this.labelKey != null) this.labelEl.textContent = t(this.labelKey);
  }
}
