// Edit > Fill: the selected layer's own pixels filled with the foreground
// colour, the background colour or a colour typed as hex, at an opacity; one
// history entry.
import { EventType } from '../../core/events.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { fillLayer } from '../../document/model/layer-fill.js';
import { adjustableLayer } from '../../features/trackers/parameter-session.js';
import { Dropdown } from '../widgets/controls/dropdown.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { FormDialog, parseDecimal } from './form-dialog.js';

export const FILL_ROUTE_ID = 'fill';
const CONTENTS = ['fill.foreground', 'fill.background', 'fill.hexColour'];

// 0xRRGGBB from "#RRGGBB", "RRGGBB" or the short "#RGB", or null.
export function parseHexColour(text) {
  const s = String(text ?? '').trim().replace(/^#/, '');
  if (/^[0-9a-f]{3}$/i.test(s)) return Number.parseInt([...s].map((c) => c + c).join(''), 16);
  return /^[0-9a-f]{6}$/i.test(s) ? Number.parseInt(s, 16) : null;
}

export class FillDialog extends FormDialog {
  constructor(app = null) {
    super('edit.fill', FILL_ROUTE_ID);
    this.app = app;
    this.contentsField = this.addField(new Dropdown('fill.contents', CONTENTS));
    this.hexField = this.addField(new TextInput('fill.hex', null, 8));
    this.hexField.setValue('#808080');
    this.opacityField = this.addField(new TextInput('fill.opacity', '%', 4));
    this.opacityField.setValue('100');
    this.contentsField.on(EventType.widgetSelect, () => this.#refresh());
    this.#refresh();
  }

  // Only a layer's own pixels take a fill; the user hears why not.
  canOpen(doc) {
    return !!doc && adjustableLayer(doc) != null;
  }

  #refresh() {
    this.hexField.input.disabled = this.contentsField.getValue() !== 2;
  }

  // The colour the contents field names, or null for a hex text that is none.
  colour() {
    const appData = this.app?.appData ?? {};
    switch (this.contentsField.getValue()) {
      case 0:
        return appData.foregroundColor ?? 0x000000;
      case 1:
        return appData.backgroundColor ?? 0xffffff;
      default:
        return parseHexColour(this.hexField.getValue());
    }
  }

  apply() {
    const rgb = this.colour();
    if (rgb == null) return t('fill.hexProblem');
    const opacity = parseDecimal(this.opacityField.getValue(), 0, 100);
    if (opacity == null) return fill('fill.opacityRange', 0, 100);
    const layer = adjustableLayer(this.doc);
    if (!layer) return true;
    fillLayer(this.doc, layer, rgb, opacity / 100);
    return true;
  }
}

registerCoreDialog(FILL_ROUTE_ID, ({ controller } = {}) => new FillDialog(controller));
