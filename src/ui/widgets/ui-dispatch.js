// A widget asks the shell for a command: a bubbling uiDispatch event that
// reaches the controller through the widget's parents.
import { AppEvent, EventType } from '../../core/events.js';

export function dispatchUiCommand(widget, dispatchKind, fields = {}) {
  const evt = new AppEvent(EventType.uiDispatch, true);
  evt.data = { dispatchKind, ...fields };
  widget.dispatch(evt);
}
