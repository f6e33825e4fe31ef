// A span of text set by the caller.
import { makeElement } from '../../../core/dom.js';
import { BaseWidget } from '../base-widget.js';

export class Label extends BaseWidget {
  constructor(text = '', className = null) {
    super(makeElement('span', className ? `qv-label ${className}` : 'qv-label'));
    this.setValue(text);
  }

  setValue(text) {
    this.el.textContent = text == null ? '' : String(text);
  }
}
