// The Brush panel: the brush the next stroke paints with, chosen in the brush
// picker, and the pickers of the other libraries (gradients, patterns, custom
// shapes and colour lookups).
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import { BrushPresetUtil } from '../../features/brush/brush-presets.js';
import { iconUrl } from '../config/icons.js';
import { PopupTypes } from '../config/popup-types.js';
import { ICCProfileButton } from '../pickers/icc-profile-button.js';
import { PickerButton } from '../pickers/picker-button.js';
import { PICKER_KINDS } from '../pickers/picker-kinds.js';
import { cachedThumbnail, drawBrushTip } from '../pickers/preset-thumbnails.js';
import { registerPanel } from '../shell/app-extensions.js';
import { BaseTool, PanelId } from '../widgets/base-tool.js';

// The active brush is a copy; this remembers which preset of the list it was
// copied from, so the picker can mark it.
const activeSources = new WeakMap();

// The preset becomes the brush the painting tools use (a deep copy), and
// every view of the brushes hears of it.
export function chooseBrush(app, preset) {
  const store = app.appData.brushPresets;
  const copy = BrushPresetUtil.deepClone(preset);
  activeSources.set(copy, preset);
  store.activeBrushPreset = copy;
  app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.BRUSHES });
}

export function isActiveBrush(app, preset) {
  const active = app.appData.brushPresets?.activeBrushPreset;
  return !!active && activeSources.get(active) === preset;
}

const OTHER_KINDS = [PopupTypes.GRADIENTS, PopupTypes.PATTERNS, PopupTypes.SHAPES];
const labelOf = (kind) => t(PopupTypes.presetResources[kind].labelKey);

export class BrushPanel extends BaseTool {
  constructor(app) {
    super('panels.brush', true, iconUrl('panels/brush'), PanelId.BRUSH);
    this.app = app;
    this.el.classList.add('qv-brush-panel');
    const brushes = () => app.appData.brushPresets;
    this.brushButton = new PickerButton(app, PopupTypes.BRUSHES, {
      // The picker button draws a 20-wide tip into a 36-wide canvas.
      picture: () => {
        const active = brushes()?.activeBrushPreset;
        return active ? cachedThumbnail(active, 'button', () => drawBrushTip(active, brushes(), 20, 36, 36)) : null;
      },
      text: () => BrushPresetUtil.getPresetLabel(brushes()?.activeBrushPreset),
      hint: () => t('pickers.chooseBrush'),
      isChosen: (preset) => isActiveBrush(app, preset),
      onChoose: (preset) => chooseBrush(app, preset),
    });
    this.brushButton.el.classList.add('qv-brush-button');

    // What is chosen in the other pickers stays with them until the tools
    // that use it exist.
    this.chosen = new Map();
    this.otherButtons = OTHER_KINDS.map((kind) => {
      const { cell, thumbnailKey, thumbnail } = PICKER_KINDS[kind];
      const button = new PickerButton(app, kind, {
        picture: () => {
          const item = this.chosen.get(kind);
          return item ? cachedThumbnail(item, thumbnailKey(...cell, app.appData), () => thumbnail(item, app.appData, ...cell)) : null;
        },
        text: () => labelOf(kind),
        hint: () => labelOf(kind),
        isChosen: (item) => this.chosen.get(kind) === item,
        onChoose: (item) => {
          this.chosen.set(kind, item);
          button.refresh();
        },
      });
      return button;
    });
    this.lookupButton = new ICCProfileButton(app);
    const pickers = [this.brushButton, ...this.otherButtons, this.lookupButton];
    for (const widget of pickers) widget.parent = this;

    this.librariesLabel = makeElement('div', 'qv-panel-heading');
    const libraries = makeElement('div', 'qv-picker-buttons');
    libraries.append(...this.otherButtons.map((b) => b.el), this.lookupButton.el);
    this.panelBody.append(this.brushButton.el, this.librariesLabel, libraries);
    this.pickers = pickers;
    this.buildUI();
  }

  buildUI() {
    this.librariesLabel.textContent = t('pickers.libraries');
    for (const widget of this.pickers ?? []) widget.buildUI();
  }

  onUpdate(doc, kind) {
    for (const widget of this.pickers) widget.onUpdate(kind);
  }
}

registerPanel(PanelId.BRUSH, (app) => new BrushPanel(app));
