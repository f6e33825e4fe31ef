// The Actions panel: appData.actionSets as sets, their actions and the
// actions' steps. Sets and actions open and close; each step has its enabled
// tick; the selected set or action can be renamed, and any selected row
// deleted or moved within its parent; Play plays the selected action (or the
// action of the selected step); Export saves the selected set.
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import { stepName } from '../../features/scripting/action-desc.js';
import { iconUrl } from '../config/icons.js';
import { PopupTypes } from '../config/popup-types.js';
import { isPlayingActions, playAction } from '../shell/action-replay.js';
import { registerPanel } from '../shell/app-extensions.js';
import { BaseTool, PanelId } from '../widgets/base-tool.js';
import { dispatchUiCommand } from '../widgets/ui-dispatch.js';

const listOf = (value) => (Array.isArray(value) ? value : []);

// A row's place: [set], [set, action] or [set, action, step] indices.
const samePath = (a, b) => !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);

// The list a path's last index points into, and the record there.
export function locate(sets, path) {
  let list = listOf(sets);
  for (let depth = 0; depth < path.length - 1; depth++) list = listOf(list[path[depth]]?.children);
  const index = path[path.length - 1];
  return { list, index, record: list[index] ?? null };
}

// Moves the record one place up (-1) or down (+1) within its list; answers its new path.
export function moveRecord(sets, path, by) {
  const { list, index, record } = locate(sets, path);
  const to = index + by;
  if (!record || to < 0 || to >= list.length) return path;
  list.splice(index, 1);
  list.splice(to, 0, record);
  return [...path.slice(0, -1), to];
}

// Removes the record; answers the path to select after: the next row of the
// same list, else the one before, else the parent.
export function deleteRecord(sets, path) {
  const { list, index, record } = locate(sets, path);
  if (!record) return null;
  list.splice(index, 1);
  if (list.length > 0) return [...path.slice(0, -1), Math.min(index, list.length - 1)];
  return path.length > 1 ? path.slice(0, -1) : null;
}

const BUTTONS = [
  ['play', 'actionsPanel.play'],
  ['up', 'actionsPanel.moveUp'],
  ['down', 'actionsPanel.moveDown'],
  ['rename', 'actionsPanel.rename'],
  ['delete', 'actionsPanel.delete'],
  ['export', 'pickers.export'],
];

export class ActionsPanel extends BaseTool {
  constructor(app) {
    super('panels.actions', true, iconUrl('panels/actions'), PanelId.ACTIONS);
    this.app = app;
    this.el.classList.add('qv-actions-panel');
    this.selected = null;
    this.renaming = null;
    this.bar = makeElement('div', 'qv-panel-toolbar');
    this.buttons = new Map();
    for (const [id, key] of BUTTONS) {
      const b = makeElement('button', 'qv-button qv-actions-button');
      b.type = 'button';
      b.dataset.command = id;
      b.dataset.labelKey = key;
      b.addEventListener('click', () => this.run(id));
      this.buttons.set(id, b);
      this.bar.append(b);
    }
    this.listEl = makeElement('div', 'qv-actions-list');
    this.listEl.setAttribute('role', 'tree');
    this.panelBody.append(this.bar, this.listEl);
    this.buildUI();
  }

  get sets() {
    return listOf(this.app.appData.actionSets);
  }

  buildUI() {
    for (const b of this.buttons.values()) b.textContent = t(b.dataset.labelKey);
    this.render();
  }

  onUpdate(doc, kind) {
    if (kind === PopupTypes.ACTIONS || kind === PopupTypes.ALL) this.render();
  }

  // Every view of the actions hears of a change made here.
  changed() {
    this.app.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.ACTIONS });
    this.render();
  }

  select(path) {
    this.selected = path;
    this.render();
  }

  // The action the Play button plays: the selected one, or the selected step's.
  playablePath() {
    const path = this.selected;
    if (!path || path.length < 2 || !locate(this.sets, path.slice(0, 2)).record) return null;
    return path.slice(0, 2);
  }

  async run(command) {
    const path = this.selected;
    switch (command) {
      case 'play': {
        const target = this.playablePath();
        if (!target) return;
        const playing = playAction(this.app, ...target);
        this.updateButtons();
        await playing;
        this.updateButtons();
        return;
      }
      case 'up':
      case 'down':
        if (!path) return;
        this.selected = moveRecord(this.sets, path, command === 'up' ? -1 : 1);
        return this.changed();
      case 'rename':
        if (path && path.length < 3 && locate(this.sets, path).record) {
          this.renaming = path;
          this.render();
        }
        return;
      case 'delete':
        if (!path) return;
        this.selected = deleteRecord(this.sets, path);
        return this.changed();
      case 'export':
        return dispatchUiCommand(this, UiCommand.exportPopupResourceBundle, { popupType: PopupTypes.ACTIONS, index: path?.[0] ?? 0 });
      default:
    }
  }

  updateButtons() {
    const path = this.selected;
    const record = path ? locate(this.sets, path).record : null;
    const has = (id, on) => {
      this.buttons.get(id).disabled = !on;
    };
    has('play', !!this.playablePath() && !isPlayingActions(this.app));
    has('up', !!record && path[path.length - 1] > 0);
    has('down', !!record && path[path.length - 1] < locate(this.sets, path).list.length - 1);
    has('rename', !!record && path.length < 3);
    has('delete', !!record);
    has('export', this.sets.length > 0);
  }

  render() {
    if (this.selected && !locate(this.sets, this.selected).record) this.selected = null;
    const rows = [];
    this.sets.forEach((set, s) => {
      rows.push(this.#row(set, [s]));
      if (set?.expanded === false) return;
      listOf(set?.children).forEach((action, a) => {
        rows.push(this.#row(action, [s, a]));
        if (action?.expanded !== true) return;
        listOf(action?.children).forEach((step, i) => rows.push(this.#row(step, [s, a, i])));
      });
    });
    if (rows.length === 0) {
      const empty = makeElement('div', 'qv-actions-empty');
      empty.textContent = t('actionsPanel.empty');
      rows.push(empty);
    }
    this.listEl.replaceChildren(...rows);
    this.updateButtons();
    const field = this.listEl.querySelector('.qv-actions-rename');
    field?.focus();
    field?.select();
  }

  #row(record, path) {
    const depth = path.length - 1;
    const row = makeElement('div', `qv-actions-row qv-actions-depth-${depth}`);
    row.setAttribute('role', 'treeitem');
    row.dataset.path = path.join('/');
    row.style.paddingLeft = `${4 + depth * 14}px`;
    const chosen = samePath(this.selected, path);
    row.classList.toggle('qv-chosen', chosen);
    row.setAttribute('aria-selected', String(chosen));
    row.addEventListener('click', () => this.select(path));

    if (depth < 2) {
      // Sets start open, actions closed, as the files leave them.
      const open = depth === 0 ? record?.expanded !== false : record?.expanded === true;
      const arrow = makeElement('button', 'qv-actions-arrow');
      arrow.type = 'button';
      arrow.textContent = open ? '\u25be' : '\u25b8';
      arrow.setAttribute('aria-expanded', String(open));
      arrow.addEventListener('click', (e) => {
        e.stopPropagation();
        if (record) record.expanded = !open;
        this.render();
      });
      row.append(arrow);
    } else {
      const tick = makeElement('input', 'qv-check qv-actions-enabled');
      tick.type = 'checkbox';
      tick.checked = record?.enabled !== false;
      tick.title = t('actionsPanel.enabled');
      tick.addEventListener('click', (e) => e.stopPropagation());
      tick.addEventListener('change', () => {
        if (record) record.enabled = tick.checked;
        this.changed();
      });
      row.append(tick);
    }
    row.append(samePath(this.renaming, path) ? this.#renameField(record) : this.#label(record, depth));
    return row;
  }

  #label(record, depth) {
    const label = makeElement('span', 'qv-actions-label');
    label.textContent = depth === 2 ? stepName(record) : typeof record?.name === 'string' ? record.name : '';
    if (depth < 2) {
      label.addEventListener('dblclick', (e) => {
        e.stopPropagation();
        this.renaming = this.selected;
        this.render();
      });
    }
    return label;
  }

  #renameField(record) {
    const input = makeElement('input', 'qv-input qv-actions-rename');
    input.type = 'text';
    input.value = typeof record?.name === 'string' ? record.name : '';
    let done = false;
    const finish = (keep) => {
      if (done) return;
      done = true;
      this.renaming = null;
      const name = input.value.trim();
      if (keep && record && name !== '' && name !== record.name) {
        record.name = name;
        this.changed();
      } else {
        this.render();
      }
    };
    input.addEventListener('click', (e) => e.stopPropagation());
    input.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') finish(true);
      else if (e.key === 'Escape') finish(false);
    });
    input.addEventListener('blur', () => finish(true));
    return input;
  }
}

registerPanel(PanelId.ACTIONS, (app) => new ActionsPanel(app));
