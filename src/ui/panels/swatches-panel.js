// The Swatches panel: the swatch folder tree with its colour chips, the
// colour the brush paints with, the swatch picker (with the swatch books
// among the front-end files) and the export of the whole tree. A flat store
// is turned into a tree before it is shown; a store of any other shape is
// shown as far as it can be read, with one notice, and left as it is.
import { makeElement } from '../../core/dom.js';
import { rgbToHex } from '../../engine/compositing/color-math.js';
import { get as t } from '../../core/i18n/locale.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { iconUrl } from '../config/icons.js';
import { PopupTypes } from '../config/popup-types.js';
import { PickerButton } from '../pickers/picker-button.js';
import { swatchStoreForDisplay, SwatchTreeView } from '../pickers/swatch-tree-view.js';
import { registerPanel } from '../shell/app-extensions.js';
import { BaseTool, PanelId } from '../widgets/base-tool.js';
import { dispatchUiCommand } from '../widgets/ui-dispatch.js';

export const SWATCH_NOTICE_MS = 6000;

// No store has been noticed yet.
const NONE = Symbol('none');

const hex = (rgb) => `#${rgbToHex(rgb)}`;

// The colour the brush paints with becomes the swatch's.
export function chooseSwatchColour(app, rgb) {
  app.appData.foregroundColor = rgb & 0xffffff;
}

export class SwatchesPanel extends BaseTool {
  #noticedStore = NONE;

  constructor(app) {
    super('panels.swatches', true, iconUrl('panels/swatches'), PanelId.SWATCHES);
    this.app = app;
    this.el.classList.add('qv-swatches-panel');
    const choose = (rgb) => {
      chooseSwatchColour(app, rgb);
      this.showForeground();
      if (this.tree.chosenColour !== rgb) this.render();
    };
    this.tree = new SwatchTreeView({ onChoose: choose, chipSize: PopupTypes.presetResources.SWATCHES.thumbSize });
    this.tree.parent = this;
    this.pickerButton = new PickerButton(app, PopupTypes.SWATCHES, {
      text: () => t('pickers.swatchLibraries'),
      hint: () => t('pickers.swatchLibraries'),
      onChoose: choose,
    });
    this.pickerButton.parent = this;
    this.foregroundEl = makeElement('span', 'qv-foreground-chip');
    this.exportButton = makeElement('button', 'qv-button qv-swatches-export');
    this.exportButton.type = 'button';
    this.exportButton.addEventListener('click', () =>
      dispatchUiCommand(this, UiCommand.exportPopupResourceBundle, { popupType: PopupTypes.SWATCHES }),
    );
    const bar = makeElement('div', 'qv-panel-toolbar');
    bar.append(this.foregroundEl, this.pickerButton.el, this.exportButton);
    this.panelBody.append(bar, this.tree.el);
    this.buildUI();
    this.render();
  }

  showForeground() {
    const rgb = this.app.appData.foregroundColor ?? 0;
    this.foregroundEl.style.background = hex(rgb);
    this.foregroundEl.title = `${t('pickers.foreground')} ${hex(rgb)}`;
  }

  render() {
    const nodes = swatchStoreForDisplay(this.app.appData);
    const problems = nodes ? this.tree.render(nodes, this.app.appData.foregroundColor) : (this.tree.render([]), 1);
    // One notice for a store, however often it is drawn again.
    const store = this.app.appData.swatchPresets;
    if (problems > 0 && this.#noticedStore !== store) {
      this.#noticedStore = store;
      showToast(t('pickers.swatchesUnreadable'), SWATCH_NOTICE_MS);
    }
    this.showForeground();
  }

  buildUI() {
    this.exportButton.textContent = t('pickers.export');
    this.pickerButton.buildUI();
    this.showForeground();
  }

  onUpdate(doc, kind) {
    this.pickerButton.onUpdate(kind);
    if (kind === PopupTypes.SWATCHES || kind === PopupTypes.ALL) this.render();
  }
}

registerPanel(PanelId.SWATCHES, (app) => new SwatchesPanel(app));
