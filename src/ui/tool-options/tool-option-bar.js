// The option bar of a tool, shown in the tool option strip while the tool is
// active: the tool's name and, for the bars that have one, a right-click menu
// that opens at the pointer.
import { AppEvent, EventType } from '../../core/events.js';
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import { BaseWidget } from '../widgets/base-widget.js';

export class ToolOptionBar extends BaseWidget {
  constructor(toolId, nameKey) {
    super(makeElement('div', 'qv-option-bar'));
    this.toolId = toolId;
    this.nameKey = nameKey;
    this.el.dataset.toolId = String(toolId ?? '');
    this.nameEl = makeElement('span', 'qv-option-bar-name');
    this.el.append(this.nameEl);
    this.el.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      const { doc = null, appData = null } = this.parent?.menuContext?.() ?? {};
      this.showContextMenu(e.clientX, e.clientY, doc, appData);
    });
    this.buildUI();
  }

  buildUI() {
    this.nameEl.textContent = t(this.nameKey);
  }

  // The right-click menu (a menu widget), or null for a bar without one.
  contextMenu() {
    return null;
  }

  // A right-click request at (x, y) in the window: the menu gets fresh texts,
  // this bar as its parent (its rows' events bubble through here) and the row
  // states of this document, then opens just right of and below the pointer.
  showContextMenu(x, y, doc = null, appData = null) {
    const menu = this.contextMenu();
    if (!menu) return false;
    menu.buildUI();
    menu.parent = this;
    menu.update(doc, appData);
    const evt = new AppEvent(EventType.uiDispatch, true);
    evt.data = { dispatchKind: UiCommand.showFloatingOverlay, overlayWidget: menu, x: x + 2, y: y + 1 };
    this.dispatch(evt);
    return true;
  }
}
