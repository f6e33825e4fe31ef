// The veil over the document area while files open: it takes the pointer and
// shows that work is under way. Opens may overlap; it lifts after the last.
import { makeElement } from '../../core/dom.js';

export class OpenVeil {
  #count = 0;

  constructor(host) {
    this.el = makeElement('div', 'qv-open-veil');
    this.el.hidden = true;
    this.el.append(makeElement('div', 'qv-open-veil-spinner'));
    host.append(this.el);
  }

  get visible() {
    return this.#count > 0;
  }

  show() {
    this.#count++;
    this.el.hidden = false;
  }

  hide() {
    this.#count = Math.max(0, this.#count - 1);
    this.el.hidden = this.#count > 0 ? false : true;
  }
}
