// The widget tree: each widget delivers an event to its own listeners and, when
// the event bubbles, hands it to its parent, up to the application controller.
import { EventEmitter } from '../../core/events.js';

export class BaseWidget extends EventEmitter {
  constructor(el = null) {
    super();
    this.parent = null;
    this.el = el;
  }

  dispatch(evt) {
    super.dispatch(evt);
    if (evt.bubbles && this.parent && typeof this.parent.dispatch === 'function') this.parent.dispatch(evt);
  }

  // Retranslates the widget's texts; widgets with texts override it.
  buildUI() {}
}
