// The script dialog: a script's text under a name, kept in the resource folder
// as name + ".jsx" (always, without the keep question), and the list of kept
// scripts, each of which opens back into the text. Running a script is the
// script interpreter's work, which this editor does not have: the dialog says
// so instead of offering a button that would do nothing.
import { makeElement } from '../../core/dom.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { hasHostInvoke, invokeHost } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { PopupTypes } from '../config/popup-types.js';
import { Button } from '../widgets/button.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { BaseDialog } from './base-dialog.js';
import { registerCoreDialog } from './core-dialog-catalog.js';

export const SCRIPT_ROUTE_ID = 'script';
export const SCRIPT_EXTENSION = '.jsx';
const NOTICE_MS = 7000;
const MIN_CONTENT_WIDTH = 480;
const MIN_CONTENT_HEIGHT = 320;

// The kept file name of a script name: the extension added once.
export function scriptFileName(name) {
  const text = String(name ?? '').trim();
  const base = text.toLowerCase().endsWith(SCRIPT_EXTENSION) ? text.slice(0, -SCRIPT_EXTENSION.length) : text;
  return base.trim() === '' ? '' : base + SCRIPT_EXTENSION;
}

export function keptScriptNames(store) {
  return [...(store?.storedFiles?.keys() ?? [])].filter((name) => name.endsWith(SCRIPT_EXTENSION));
}

export class ScriptDialog extends BaseDialog {
  constructor(controller) {
    super('file.script', SCRIPT_ROUTE_ID);
    this.controller = controller;
    this.body.classList.add('script-body');
    this.nameField = new TextInput('resourceManager.name', SCRIPT_EXTENSION, 24);
    this.textArea = makeElement('textarea', 'script-text');
    this.textArea.spellcheck = false;
    this.note = makeElement('div', 'script-note');
    this.status = makeElement('div', 'script-status');
    this.saveButton = new Button('file.save');
    this.saveButton.on('click', () => this.save());
    this.listHeading = makeElement('div', 'resmgr-heading');
    this.list = makeElement('div', 'resmgr-list script-list');
    this.list.setAttribute('role', 'list');
    const actions = makeElement('div', 'script-actions');
    actions.append(this.saveButton.el, this.status);
    this.body.append(this.nameField.el, this.textArea, this.note, actions, this.listHeading, this.list);
    for (const w of [this.nameField, this.saveButton]) w.parent = this;
    this.enableUserResize(MIN_CONTENT_WIDTH, MIN_CONTENT_HEIGHT);
  }

  get store() {
    return this.controller.appData.startupResourceStore;
  }

  open() {
    this.renderList();
  }

  buildUI() {
    super.buildUI();
    this.nameField.buildUI();
    this.saveButton.buildUI();
    this.textArea.placeholder = t('file.script');
    this.note.textContent = t('scriptDialog.cannotRun');
    this.listHeading.textContent = t('scriptDialog.kept');
    if (this.isOpen) this.renderList();
  }

  getPreferredContentSize(maxWidth, maxHeight) {
    return { width: Math.min(560, maxWidth), height: Math.min(480, maxHeight) };
  }

  onUpdate(doc, kind) {
    if (this.isOpen && (kind === PopupTypes.STARTUP_RESOURCES || kind === PopupTypes.ALL)) this.renderList();
  }

  renderList() {
    const rows = keptScriptNames(this.store).map((name) => {
      const row = makeElement('div', 'resmgr-row');
      row.dataset.name = name;
      const label = makeElement('span', 'resmgr-name');
      label.textContent = name;
      const open = new Button('file.open');
      open.el.classList.add('script-open');
      open.on('click', () => this.openScript(name));
      row.append(label, open.el);
      return row;
    });
    this.list.replaceChildren(...rows);
    if (rows.length === 0) {
      const empty = makeElement('span', 'resmgr-empty');
      empty.textContent = t('scriptDialog.noScripts');
      this.list.append(empty);
    }
  }

  openScript(name) {
    const bytes = this.store.storedFiles.get(name);
    if (!(bytes instanceof ArrayBuffer)) return;
    this.textArea.value = new TextDecoder().decode(bytes);
    this.nameField.setValue(name.slice(0, -SCRIPT_EXTENSION.length));
    this.status.textContent = '';
  }

  // The host's name rules are asked first, so a name it refuses is told at
  // once and nothing is kept under it.
  async save() {
    // What an earlier save said no longer holds once this one is refused.
    this.status.textContent = '';
    const fileName = scriptFileName(this.nameField.getValue());
    if (!fileName) {
      showToast(t('scriptDialog.needName'), NOTICE_MS);
      return false;
    }
    if (hasHostInvoke()) {
      try {
        await invokeHost('user_resource_path', { name: fileName });
      } catch (err) {
        showToast(`${t('scriptDialog.refused')} ${err?.message ?? err}`, NOTICE_MS);
        return false;
      }
    }
    this.controller.dispatchUiCommand(UiCommand.confirmPersistStartupResource, {
      fileByteBuffer: new TextEncoder().encode(this.textArea.value),
      storageEntryName: fileName,
      forcePersistWithoutPrompt: true,
    });
    this.status.textContent = fill('scriptDialog.saved', fileName);
    this.renderList();
    return true;
  }
}

registerCoreDialog(SCRIPT_ROUTE_ID, ({ controller }) => new ScriptDialog(controller));
