// The base of every dockable sidebar panel: a tab title, an optional close
// cross, an icon for the collapsed sidebar and a stable panel id.
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { BaseWidget } from './base-widget.js';

// Built-in panel ids as the Window menu and the settings know them.
export const PanelId = Object.freeze({
  HISTORY: '0',
  SWATCHES: '1',
  LAYERS: '2',
  INFO: '3',
  HISTOGRAM: '4',
  PROPERTIES: '5',
  CSS: '6',
  BRUSH: '7',
  LAYER_COMPS: '8',
  CHARACTER: '9',
  PARAGRAPH: '10',
  ACTIONS: '11',
  NAVIGATOR: '12',
  COLOR: '13',
  TOOL_PRESETS: '14',
  GUIDES: '15',
  CHANNELS: '16',
  PATHS: '17',
  GLYPHS: '19',
  WEB_IMAGES: '101',
});

// "Layer Comps" gives "LC", "Brush" gives "Br".
export function shortPanelLabel(title) {
  const words = String(title).trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  if (words.length === 1) return words[0].slice(0, 2);
  return (words[0][0] + words[1][0]).toUpperCase();
}

export class BaseTool extends BaseWidget {
  constructor(tabLabelKey = '', hasCloseCross = true, iconUrl = null, panelId = null, themedIcon = true) {
    super(makeElement('section', 'qv-panel'));
    this.name = tabLabelKey;
    this.hasCloseCross = !!hasCloseCross;
    this.iconUrl = iconUrl || null;
    this.panelId = panelId;
    this.themedIcon = !!themedIcon;
    this.panelBody = makeElement('div', 'qv-panel-body');
    this.el.append(this.panelBody);
    if (panelId != null) this.el.dataset.panelId = String(panelId);
  }

  get title() {
    return t(this.name);
  }

  get shortLabel() {
    return shortPanelLabel(this.title);
  }

  // What every panel hears of an application-state change.
  onUpdate(doc, kind) {}

  // Once a frame while the panel is on screen and no pointer is down.
  onFrame(doc) {}

  // Panels that host foreign pages pass messages on; the others have none to pass.
  broadcastMessage(payload) {}
}
