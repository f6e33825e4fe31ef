// The right sidebar: the open panels in tabbed groups (one group per column
// slot, top to bottom), and a strip of their icons that also serves as the
// collapsed sidebar. The registry lists every panel in Window-menu order.
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { BaseTool, PanelId } from '../widgets/base-tool.js';
import { iconImgHtml, iconUrl } from '../config/icons.js';
import { addPanelToEffectRows, normalizePanelId, removePanelFromEffectRows } from './open-panels.js';

export const PLUGIN_COLUMN = 5;

// id, title key (or literal), column slot, icon, only under Window > More.
const BUILTIN_PANELS = [
  [PanelId.ACTIONS, 'panels.actions', 3, 'actions'],
  [PanelId.BRUSH, 'panels.brush', 1, 'brush'],
  [PanelId.CHANNELS, 'properties.channels', 2, 'channels'],
  [PanelId.CHARACTER, 'panels.character', 1, 'character'],
  [PanelId.COLOR, 'colour.title', 0, 'colour'],
  [PanelId.GLYPHS, 'panels.glyphs', 1, 'glyphs'],
  [PanelId.HISTOGRAM, 'panels.histogram', 4, 'histogram'],
  [PanelId.HISTORY, 'panels.history', 3, 'history'],
  [PanelId.INFO, 'panels.info', 4, 'info'],
  [PanelId.LAYERS, 'panels.layers', 2, 'layers'],
  [PanelId.LAYER_COMPS, 'panels.layerComps', 2, 'layer-comps'],
  [PanelId.NAVIGATOR, 'panels.navigator', 4, 'navigator'],
  [PanelId.PARAGRAPH, 'panels.paragraph', 1, 'paragraph'],
  [PanelId.PATHS, 'view.paths', 2, 'paths'],
  [PanelId.TOOL_PRESETS, 'panels.toolPresets', 1, 'tool-presets'],
  [PanelId.PROPERTIES, 'panels.properties', 1, 'properties'],
  [PanelId.SWATCHES, 'panels.swatches', 0, 'swatches'],
  [PanelId.CSS, 'CSS', 4, 'css', true],
  [PanelId.GUIDES, 'panels.guides', 4, 'guides', true],
  [PanelId.WEB_IMAGES, 'Web Images', 4, 'web-images', true],
];

// A panel whose own module is not part of the editor: one line says what it
// would hold and that this editor does not have it.
class AbsentPanel extends BaseTool {
  constructor(name, id, icon) {
    super(name, true, iconUrl(`panels/${icon}`), id);
    this.holdsKey = `panels.holds.${icon.replace(/-(\w)/g, (_, c) => c.toUpperCase())}`;
    this.note = makeElement('p', 'qv-panel-absent');
    this.panelBody.append(this.note);
  }

  buildUI() {
    this.note.textContent = t('panels.absent').replace('VAR0', () => t(this.holdsKey));
  }
}

// A panel module replaces its row's panel.
export function createBuiltinPanelRegistry(panelFor = () => null) {
  return BUILTIN_PANELS.map(([id, name, columnIndex, icon, moreOnly]) => {
    const panel = panelFor(id) ?? new AbsentPanel(name, id, icon);
    const row = { panel, columnIndex };
    if (moreOnly) row.windowMoreMenuOnly = true;
    return row;
  });
}

// Plugin panels come from the plugin module: {createPanel(spec), resolvePanelId(spec)}.
let pluginPanels = null;
export function setPluginPanelSupport(support) {
  pluginPanels = support;
}

export class RightSidebar extends BaseWidget {
  #groupsByColumn = new Map();

  constructor({ appData, panelFor, onOpenPanelsChanged = () => {} } = {}) {
    super(makeElement('aside', 'qv-right-sidebar'));
    this.appData = appData;
    this.onOpenPanelsChanged = onOpenPanelsChanged;
    this.panelRegistry = createBuiltinPanelRegistry(panelFor);
    for (const row of this.panelRegistry) row.panel.parent = this;
    this.dynamicPanelIds = [];
    this.activeByColumn = new Map();
    this.collapsed = false;
    this.groupsEl = makeElement('div', 'qv-sidebar-groups');
    this.stripEl = makeElement('nav', 'qv-sidebar-strip');
    this.el.append(this.groupsEl, this.stripEl);
  }

  getRows() {
    return this.panelRegistry;
  }

  findEntryByPanelId(panelId) {
    const id = String(normalizePanelId(panelId));
    return this.panelRegistry.find((row) => String(normalizePanelId(row.panel.panelId)) === id) ?? null;
  }

  broadcastMessage(payload) {
    for (const row of this.panelRegistry) row.panel.broadcastMessage(payload);
  }

  registerRuntimePlugins(specs) {
    const list = Array.isArray(specs) ? specs : [];
    if (list.length === 0) return;
    if (!pluginPanels) {
      console.warn('Quillavent: no plugin panel support; plugins not shown', list.length);
      return;
    }
    for (const spec of list) {
      const panelId = pluginPanels.resolvePanelId(spec);
      if (this.findEntryByPanelId(panelId)) continue;
      const panel = pluginPanels.createPanel(spec, panelId);
      panel.parent = this;
      this.panelRegistry.push({ panel, columnIndex: PLUGIN_COLUMN });
      this.dynamicPanelIds.push(panelId);
    }
    this.render();
  }

  // The open panels in the order they are laid out: the open built-in panels,
  // then the plugin panels.
  openEntries() {
    const rows = this.appData?.effectRows ?? [];
    const open = [];
    for (const id of rows) {
      const entry = this.findEntryByPanelId(id);
      if (entry && !open.includes(entry) && !this.dynamicPanelIds.includes(entry.panel.panelId)) open.push(entry);
    }
    for (const id of this.dynamicPanelIds) {
      const entry = this.findEntryByPanelId(id);
      if (entry) open.push(entry);
    }
    return open;
  }

  // Shows the panel, opening it when it is closed. True when the open list changed.
  showPanel(panelId) {
    const entry = this.findEntryByPanelId(panelId);
    if (!entry) return false;
    const added = !this.dynamicPanelIds.includes(entry.panel.panelId) && addPanelToEffectRows(entry.panel.panelId, this.appData);
    this.activeByColumn.set(entry.columnIndex, entry.panel.panelId);
    this.collapsed = false;
    this.render();
    if (added) this.onOpenPanelsChanged();
    return added;
  }

  closePanel(panelId) {
    const entry = this.findEntryByPanelId(panelId);
    if (!entry || !removePanelFromEffectRows(entry.panel.panelId, this.appData)) return false;
    this.render();
    this.onOpenPanelsChanged();
    return true;
  }

  setCollapsed(collapsed) {
    this.collapsed = !!collapsed;
    this.render();
  }

  #groups() {
    const groups = new Map();
    for (const entry of this.openEntries()) {
      if (!groups.has(entry.columnIndex)) groups.set(entry.columnIndex, []);
      groups.get(entry.columnIndex).push(entry);
    }
    return [...groups.entries()].sort((a, b) => a[0] - b[0]);
  }

  #activeIn(column, entries) {
    const want = this.activeByColumn.get(column);
    return entries.find((e) => e.panel.panelId === want) ?? entries[0];
  }

  render() {
    const groups = this.#groups();
    this.el.classList.toggle('qv-collapsed', this.collapsed);
    const groupEls = [];
    const stripEls = [];
    const toggle = makeElement('button', 'qv-sidebar-toggle');
    toggle.type = 'button';
    toggle.innerHTML = iconImgHtml(this.collapsed ? 'ui/expand' : 'ui/collapse', 16, 'qv-themed');
    toggle.title = t(this.collapsed ? 'sidebar.expand' : 'sidebar.collapse');
    toggle.addEventListener('click', () => this.setCollapsed(!this.collapsed));
    stripEls.push(toggle);
    for (const [column, entries] of groups) {
      const active = this.#activeIn(column, entries);
      groupEls.push(this.#groupEl(column, entries, active));
      for (const entry of entries) stripEls.push(this.#stripButton(entry, entry === active));
    }
    this.#placeGroups(groupEls);
    this.stripEl.replaceChildren(...stripEls);
  }

  // Group elements stay in the page and move only when their order changes: a
  // panel that hosts a frame (a plugin) reloads its page whenever it leaves the page.
  #placeGroups(groupEls) {
    for (const el of [...this.groupsEl.children]) if (!groupEls.includes(el)) el.remove();
    groupEls.forEach((el, i) => {
      if (this.groupsEl.children[i] !== el) this.groupsEl.insertBefore(el, this.groupsEl.children[i] ?? null);
    });
  }

  #groupEl(column, entries, active) {
    let group = this.#groupsByColumn.get(column);
    if (!group) {
      group = makeElement('div', 'qv-panel-group');
      group.dataset.column = String(column);
      const tabList = makeElement('div', 'qv-panel-tabs');
      tabList.setAttribute('role', 'tablist');
      group.append(tabList);
      this.#groupsByColumn.set(column, group);
    }
    const tabs = [];
    for (const entry of entries) {
      const { panel } = entry;
      const tab = makeElement('div', 'qv-panel-tab');
      tab.setAttribute('role', 'tab');
      tab.dataset.panelId = String(panel.panelId);
      tab.classList.toggle('qv-active', entry === active);
      tab.setAttribute('aria-selected', String(entry === active));
      const title = makeElement('span', 'qv-panel-tab-title');
      title.textContent = panel.title;
      tab.append(title);
      tab.addEventListener('click', () => {
        this.activeByColumn.set(column, panel.panelId);
        this.render();
      });
      if (panel.hasCloseCross) {
        const close = makeElement('button', 'qv-panel-tab-close');
        close.type = 'button';
        close.title = t('common.close');
        close.innerHTML = iconImgHtml('ui/close', 10, 'qv-themed');
        close.addEventListener('click', (e) => {
          e.stopPropagation();
          this.closePanel(panel.panelId);
        });
        tab.append(close);
      }
      tabs.push(tab);
    }
    group.firstChild.replaceChildren(...tabs);
    const shown = group.children[1];
    if (shown !== active.panel.el) {
      shown?.remove();
      group.append(active.panel.el);
    }
    return group;
  }

  #stripButton(entry, isActive) {
    const { panel } = entry;
    const b = makeElement('button', 'qv-strip-button');
    b.type = 'button';
    b.title = panel.title;
    b.dataset.panelId = String(panel.panelId);
    b.classList.toggle('qv-active', isActive && !this.collapsed);
    if (panel.iconUrl) {
      const img = makeElement('img', panel.themedIcon ? 'qv-icon qv-themed' : 'qv-icon');
      img.src = panel.iconUrl;
      img.alt = '';
      img.width = 18;
      img.height = 18;
      b.append(img);
    } else {
      b.textContent = panel.shortLabel;
    }
    b.addEventListener('click', () => {
      if (!this.collapsed && isActive) this.setCollapsed(true);
      else this.showPanel(panel.panelId);
    });
    return b;
  }

  // Titles follow the language.
  buildUI() {
    for (const row of this.panelRegistry) row.panel.buildUI();
    this.render();
  }

  // Called once a frame while no pointer is down: the visible panels poll.
  syncPanels(doc) {
    for (const entry of this.openEntries()) if (entry.panel.el.isConnected) entry.panel.onFrame(doc);
  }
}
