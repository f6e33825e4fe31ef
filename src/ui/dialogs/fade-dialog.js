// Edit > Fade: the opacity (0 to 100 %) of the last filter or adjustment,
// previewed on the layer while it is typed and applied as one history entry;
// Cancel puts the layer back as it was.
import { EventType } from '../../core/events.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { createFadeSession } from '../../features/trackers/fade-session.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { AdjustFilterDialog } from './adjust-filter-dialog.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { FormDialog, parseDecimal } from './form-dialog.js';

export const FADE_ROUTE_ID = 'afw_fade';
// Typing previews once it pauses, as in the parameter dialogs.
const PREVIEW_DELAY_MS = 120;

export class FadeDialog extends FormDialog {
  #timer = null;

  constructor() {
    super('edit.fade', FADE_ROUTE_ID);
    this.session = null;
    this.opacityField = this.addField(new TextInput('fill.opacity', '%', 4));
    this.opacityField.on(EventType.widgetSelect, () => {
      clearTimeout(this.#timer);
      this.#timer = setTimeout(() => this.#preview(), PREVIEW_DELAY_MS);
    });
  }

  canOpen(doc) {
    if (!doc || !AdjustFilterDialog.canOpenFadeOnActiveLayers(doc)) return false;
    this.session = createFadeSession(doc);
    return this.session != null;
  }

  get boundDocument() {
    return this.session?.doc ?? null;
  }

  open(doc) {
    super.open(doc);
    this.opacityField.setValue('100');
  }

  #opacity() {
    return parseDecimal(this.opacityField.getValue(), 0, 100);
  }

  #preview() {
    clearTimeout(this.#timer);
    const opacity = this.#opacity();
    if (opacity == null || !this.session?.isOpen) return;
    this.showMessage(this.session.preview({ opacity }) ? '' : t(['parameterDialog.cannotPreview', this.session.failure ?? '']));
  }

  apply() {
    clearTimeout(this.#timer);
    const opacity = this.#opacity();
    if (opacity == null) return fill('fill.opacityRange', 0, 100);
    if (!this.session?.isOpen) return true;
    return this.session.apply({ opacity }) || t(['parameterDialog.cannotPreview', this.session.failure ?? '']);
  }

  // Closing by any road but OK puts the layer back.
  close() {
    clearTimeout(this.#timer);
    this.session?.cancel();
    this.session = null;
    super.close();
  }
}

registerCoreDialog(FADE_ROUTE_ID, () => new FadeDialog());
