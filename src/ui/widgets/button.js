// A push button with a localised label (or markup, such as an icon) and hover text.
import { AppEvent } from '../../core/events.js';
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { BaseWidget } from './base-widget.js';

export class Button extends BaseWidget {
  constructor(labelKey, spread = false, tooltipKey = null, bigButton = false) {
    super(makeElement('button', 'qv-button'));
    this.el.type = 'button';
    this.labelKey = labelKey;
    this.tooltipKey = tooltipKey;
    if (spread) this.el.classList.add('qv-button-spread');
    if (bigButton) this.el.classList.add('qv-button-big');
    this.el.addEventListener('click', (e) => {
      e.stopPropagation();
      if (!this.el.disabled) this.dispatch(new AppEvent('click', false));
    });
    this.buildUI();
  }

  setLabel(labelKey) {
    this.labelKey = labelKey;
    this.buildUI();
  }

  // A label given as markup (an icon from the icon set) is set as markup; a
  // key's text is always set as text, so no string table can inject markup.
  buildUI() {
    const key = this.labelKey == null ? '' : this.labelKey;
    if (typeof key === 'string' && key.startsWith('<')) this.el.innerHTML = key;
    else this.el.textContent = t(key);
    if (this.tooltipKey) this.el.title = t(this.tooltipKey);
    else this.el.removeAttribute('title');
  }

  enable() {
    this.el.disabled = false;
  }

  disable() {
    this.el.disabled = true;
  }
}
