// The menu strip: one button per top menu, each dropping down a menu widget
// built from that menu's rows, and a search button for the command palette.
// Row states are applied just before a menu opens, so they always describe the
// document and state of that moment.
import { AppEvent, EventType } from '../../core/events.js';
import { isInDOM, makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import { iconImgHtml } from '../config/icons.js';
import { PopupTypes } from '../config/popup-types.js';
import { InputHandler } from '../tool-options/input-handler.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { Button } from '../widgets/button.js';

// Changes after which an open menu's ticks and greyed rows may be stale.
const STATE_KINDS = new Set([PopupTypes.FONTS, PopupTypes.CHANGE_THEME, PopupTypes.CHANGE_LANGUAGE, PopupTypes.OPEN_PANELS]);

export class MenuBar extends BaseWidget {
  static data = [];

  // The tree the dropdowns were made from; a new tree makes new dropdowns.
  #dropdownSource = null;

  constructor() {
    super(makeElement('div', 'topbar'));
    this.el.setAttribute('role', 'menubar');
    this.menuButtonsHost = makeElement('span', 'qv-topbar-menus');
    this.topLevelMenuButtons = MenuBar.data.map((top, index) => {
      const button = makeElement('button', 'qv-topbar-button');
      button.type = 'button';
      button.dataset.menuIndex = String(index);
      button.setAttribute('role', 'menuitem');
      button.setAttribute('aria-haspopup', 'menu');
      button.addEventListener('pointerenter', (e) => this.onDragStart(e));
      button.addEventListener('pointerdown', (e) => this.onDragStart(e));
      return button;
    });
    this.menuButtonsHost.append(...this.topLevelMenuButtons);
    this.menuDropdowns = [];
    this.lastOpenMenuIndex = 0;
    this.menuContextDoc = null;
    this.menuContextAppData = null;
    this.searchButton = new Button(iconImgHtml('tools/zoom', 16), false, 'properties.find');
    this.searchButton.el.classList.add('qv-topbar-search');
    this.searchButton.parent = this;
    this.searchButton.on('click', () => this.onOpenCommandPaletteClick());
    this.el.append(this.menuButtonsHost, this.searchButton.el);
  }

  ensureMenuDropdownsInitialized() {
    if (this.menuDropdowns.length > 0 && this.#dropdownSource === MenuBar.data) return;
    this.menuDropdowns.length = 0;
    this.#dropdownSource = MenuBar.data;
    MenuBar.data.forEach((top, index) => {
      const dropdown = new InputHandler(top.items, top.menuActions);
      dropdown.parent = this;
      dropdown.el.classList.add('qv-topbar-dropdown');
      dropdown.onOverlayShown = () => this.topLevelMenuButtons[index]?.classList.add('qv-open');
      dropdown.onOverlayHidden = () => this.topLevelMenuButtons[index]?.classList.remove('qv-open');
      this.menuDropdowns.push(dropdown);
    });
    this.#applyRowVisibility();
    this.buildUI();
  }

  buildUI() {
    this.searchButton.buildUI();
    this.topLevelMenuButtons.forEach((button, i) => {
      button.textContent = t(MenuBar.data[i]?.name ?? '');
    });
    for (const dropdown of this.menuDropdowns) dropdown.buildUI();
  }

  onOpenCommandPaletteClick() {
    const evt = new AppEvent(EventType.uiDispatch, true);
    evt.data = { dispatchKind: UiCommand.openCommandPaletteSearch };
    this.dispatch(evt);
  }

  setMenuContext(doc, appData) {
    this.menuContextDoc = doc ?? null;
    this.menuContextAppData = appData ?? null;
  }

  onUpdate(appData, kind) {
    this.menuContextAppData = appData ?? null;
    if (kind === PopupTypes.ALL) this.#applyButtonVisibility();
    else if (STATE_KINDS.has(kind) && this.menuDropdowns.length > 0) this.#applyRowStates();
  }

  // A hook called after updates; the strip has nothing to do there.
  refreshVisibleMenuButtons() {}

  // Pressing a button opens its menu; hovering one opens it only while
  // another menu of the strip is open, so the pointer can run along the strip.
  onDragStart(e) {
    this.ensureMenuDropdownsInitialized();
    const index = this.topLevelMenuButtons.indexOf(e.currentTarget);
    const dropdown = this.menuDropdowns[index];
    if (!dropdown) return;
    const hover = e.type !== 'pointerdown';
    // A press on the strip is never a click outside that closes its menu,
    // not even on the button of the menu already open.
    if (!hover) e.skipOverlayDismiss = true;
    if (hover && !isInDOM(this.menuDropdowns[this.lastOpenMenuIndex]?.el)) return;
    if (isInDOM(dropdown.el)) return;
    this.lastOpenMenuIndex = index;
    this.#applyRowStates();
    const r = e.currentTarget.getBoundingClientRect();
    const evt = new AppEvent(EventType.uiDispatch, true);
    evt.data = { dispatchKind: UiCommand.showFloatingOverlay, overlayWidget: dropdown, x: r.left, y: r.bottom + 2, pinToAnchorY: true };
    this.dispatch(evt);
  }

  #applyRowStates() {
    for (const dropdown of this.menuDropdowns) dropdown.update(this.menuContextDoc, this.menuContextAppData);
  }

  // A launch payload's "menus" list: 1 shows a top menu, an array shows it
  // with only the rows it names, anything else hides it.
  #applyButtonVisibility() {
    const visibility = this.menuContextAppData?.menuVisibility;
    for (const button of this.topLevelMenuButtons) button.remove();
    this.topLevelMenuButtons.forEach((button, i) => {
      const entry = Array.isArray(visibility) ? visibility[i] : 1;
      if (entry === 1 || Array.isArray(entry)) this.menuButtonsHost.append(button);
    });
    if (Array.isArray(visibility) && visibility.some(Array.isArray)) this.ensureMenuDropdownsInitialized();
    this.#applyRowVisibility();
    this.el.append(this.searchButton.el);
  }

  #applyRowVisibility() {
    const visibility = this.menuContextAppData?.menuVisibility;
    if (!Array.isArray(visibility)) return;
    this.menuDropdowns.forEach((dropdown, i) => {
      if (Array.isArray(visibility[i])) dropdown.applyRowVisibility(visibility[i]);
    });
  }
}
