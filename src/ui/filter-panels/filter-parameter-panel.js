// The base of every filter and adjustment editor, and the table from a filter
// id or adjustment key to the editor that sets its parameters. Editor modules
// add their rows when they load; the menus read the table to mark the rows
// that open an editor with "...".
import { makeElement } from '../../core/dom.js';
import { BaseWidget } from '../widgets/base-widget.js';

const editors = new Map();

export class FilterParameterPanel extends BaseWidget {
  // The editor edits `descriptor` in place; null stands for no parameters.
  constructor(id, descriptor = null) {
    super(makeElement('div', 'qv-filter-parameters'));
    this.id = id;
    this.descriptor = descriptor;
  }

  getDescriptor() {
    return this.descriptor;
  }

  // Whether the descriptor is complete enough to apply (an editor that needs a
  // choice first answers false until it has one).
  isComplete() {
    return true;
  }

  static register(id, editorConstructor) {
    if (typeof editorConstructor !== 'function' || !(editorConstructor.prototype instanceof FilterParameterPanel))
      throw new TypeError('a parameter editor must be a FilterParameterPanel');
    editors.set(id, editorConstructor);
  }

  static has(id) {
    return editors.has(id);
  }

  static get(id) {
    return editors.get(id) ?? null;
  }
}
