// The document area: the tab strip and, while no document is open, the home
// screen with the ways in and the recent files. Dragging on the picture paints,
// and the brush's outline follows the pointer there.
import { AppEvent, EventType } from '../../core/events.js';
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { getRecentFiles } from '../../core/recent-files.js';
import { UiCommand } from '../../core/ui-command.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { Button } from '../widgets/button.js';
import { iconImgHtml } from '../config/icons.js';
import { BrushCursor } from './brush-cursor.js';
import { attachPaintGlue } from './paint-glue.js';

export class DocumentView extends BaseWidget {
  constructor() {
    super(makeElement('main', 'qv-document-view'));
    this.tabStrip = makeElement('div', 'qv-tab-strip');
    this.canvasHost = makeElement('div', 'qv-canvas-host');
    this.home = makeElement('div', 'qv-home');
    this.el.append(this.tabStrip, this.canvasHost, this.home);
    attachPaintGlue(this);
    this.brushCursor = new BrushCursor(this);

    const logo = makeElement('div', 'qv-home-logo');
    logo.innerHTML = iconImgHtml('app/logo', 72);
    this.homeTitle = makeElement('h1', 'qv-home-title');
    this.homeTitle.textContent = 'Quillavent';
    const actions = makeElement('div', 'qv-home-actions');
    this.newButton = this.#commandButton('clipboard.new', UiCommand.dispatchAppDialogRouter, { dialogRouteId: 'newproject' });
    this.openButton = this.#commandButton('file.open', UiCommand.pickLocalFiles, { imagesOnly: true });
    actions.append(this.newButton.el, this.openButton.el);
    this.recentHeading = makeElement('h2', 'qv-home-heading');
    this.recentList = makeElement('ul', 'qv-home-recent');
    this.home.append(logo, this.homeTitle, actions, this.recentHeading, this.recentList);
    this.refreshRecent();
  }

  #commandButton(labelKey, dispatchKind, fields) {
    const b = new Button(labelKey, false, null, true);
    b.parent = this;
    b.on('click', () => this.#dispatchUi(dispatchKind, fields));
    return b;
  }

  #dispatchUi(dispatchKind, fields) {
    const evt = new AppEvent(EventType.uiDispatch, true);
    evt.data = { dispatchKind, ...fields };
    this.dispatch(evt);
  }

  setHomeVisible(visible) {
    this.home.hidden = !visible;
  }

  refreshRecent() {
    const files = getRecentFiles();
    this.recentHeading.textContent = t('file.openRecent');
    if (files.length === 0) {
      const li = makeElement('li', 'qv-home-recent-empty');
      li.textContent = t('file.recentEmpty');
      this.recentList.replaceChildren(li);
      return;
    }
    this.recentList.replaceChildren(
      ...files.map((f) => {
        const li = makeElement('li');
        const b = makeElement('button', 'qv-home-recent-entry');
        b.type = 'button';
        b.title = f.path;
        b.textContent = f.name;
        b.addEventListener('click', () => this.#dispatchUi(UiCommand.openRecentFile, { filePath: f.path, fileName: f.name }));
        li.append(b);
        return li;
      }),
    );
  }

  buildUI() {
    this.newButton.buildUI();
    this.openButton.buildUI();
    this.refreshRecent();
  }
}
