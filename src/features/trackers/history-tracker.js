// The tracker on EVENT_HISTORY: Edit > Undo / Redo, Step Forward and Step
// Backward on the current document's history.
import { History } from '../../document/model/history.js';

export const HistoryAction = Object.freeze({ STEP_FORWARD: 'h_stepfwd', STEP_BACKWARD: 'h_stepbck', UNDO_REDO: 'h_undoredo' });
const ACTIONS = new Set(Object.values(HistoryAction));

export class HistoryTracker {
  // Per history: the revision its last "h_undoredo" left it at, when that one undid.
  #undidAt = new WeakMap();

  // host: answers getCurrentDoc().
  constructor(host) {
    this.host = host;
  }

  // Answers false for an action this tracker does not know. With no document,
  // or one without a history, a request does nothing.
  handleInput(event) {
    const kind = event?.data?.actionKind;
    if (!ACTIONS.has(kind)) return false;
    const history = this.host.getCurrentDoc?.()?.history;
    if (!(history instanceof History)) return true;
    if (kind === HistoryAction.UNDO_REDO) {
      // Redoes what the previous Undo / Redo undid, as long as nothing changed
      // the history in between; otherwise undoes.
      if (this.#undidAt.get(history) === history.revision) {
        this.#undidAt.delete(history);
        history.redo();
      } else if (history.undo()) {
        this.#undidAt.set(history, history.revision);
      }
      return true;
    }
    this.#undidAt.delete(history);
    if (kind === HistoryAction.STEP_BACKWARD) history.undo();
    else history.redo();
    return true;
  }
}
