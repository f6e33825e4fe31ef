// The tool option strip under the menu strip: a button naming the active tool,
// which drops down the tools that have an option bar here, and the active
// tool's option bar. With no tool chosen the picture is painted on, so the
// brush's bar shows.
import { AppEvent, EventType } from '../../core/events.js';
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import { ToolId } from '../../document/model/routing-ids.js';
import { enabledWhen, isEditableForTools, menuWhenDocOpen, menuWhenHasSelection } from '../menu/menu-bar-predicates.js';
import { toolModeAction } from '../menu/menu-rows.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { FillOptionBase } from './fill-option-base.js';
import { InputHandler } from './input-handler.js';
import { TextFontOptionBase } from './text-font-option-base.js';
import { ToolOptionBar } from './tool-option-bar.js';

// Tool -> its name, its bar and when the tool can be chosen (the rule of the
// menu row that chooses it, where one does), in the order the chooser lists them.
export const TOOL_OPTION_BARS = new Map([
  [ToolId.TOOL_BRUSH, { nameKey: 'panels.brush', Bar: ToolOptionBar, rule: null }],
  [ToolId.TOOL_RECT_SELECT, { nameKey: 'toolOptionStrip.rectSelect', Bar: FillOptionBase, rule: null }],
  [ToolId.TOOL_FREE_TRANSFORM, { nameKey: 'tools.freeTransform', Bar: TextFontOptionBase, rule: menuWhenDocOpen }],
  [ToolId.TOOL_WARP, { nameKey: 'dialogs.warp', Bar: TextFontOptionBase, rule: menuWhenHasSelection }],
  [ToolId.TOOL_CONTENT_AWARE_SCALE, { nameKey: 'tools.contentAwareScale', Bar: TextFontOptionBase, rule: (doc) => enabledWhen(isEditableForTools(doc)) }],
]);

// The tool whose bar shows: the brush stands in for no tool.
const shownTool = (appData) => appData?.activeToolId ?? ToolId.TOOL_BRUSH;

function buildToolChooser() {
  const ids = [...TOOL_OPTION_BARS.keys()];
  const items = ids.map((id) => {
    const { nameKey, rule } = TOOL_OPTION_BARS.get(id);
    return {
      name: nameKey,
      resolveRowState: (doc, appData) => ({ enabled: rule ? rule(doc).enabled : true, checked: shownTool(appData) === id }),
    };
  });
  return new InputHandler(items, ids.map((id) => toolModeAction(id)));
}

export class ToolOptionStrip extends BaseWidget {
  constructor({ getDoc = () => null, getAppData = () => null } = {}) {
    super(makeElement('div', 'qv-tool-options'));
    this.el.setAttribute('role', 'toolbar');
    this.getDoc = getDoc;
    this.getAppData = getAppData;
    this.toolButton = makeElement('button', 'qv-tool-choose');
    this.toolButton.type = 'button';
    this.toolButton.setAttribute('aria-haspopup', 'menu');
    this.toolButton.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      // The press opens or closes the list; it is no click outside that closes it.
      e.skipOverlayDismiss = true;
      this.toggleToolChooser();
    });
    // Enter or Space on the focused button.
    this.toolButton.addEventListener('click', (e) => e.detail === 0 && this.toggleToolChooser());
    this.barHost = makeElement('div', 'qv-option-bar-host');
    this.el.append(this.toolButton, this.barHost);
    this.bars = new Map();
    this.activeBar = null;
    this.chooser = buildToolChooser();
    this.chooser.parent = this;
    this.chooser.onOverlayShown = () => this.toolButton.classList.add('qv-open');
    this.chooser.onOverlayHidden = () => this.toolButton.classList.remove('qv-open');
    this.showActiveTool();
  }

  // The document and state the bars' menus take their row states from.
  menuContext() {
    return { doc: this.getDoc() ?? null, appData: this.getAppData() ?? null };
  }

  // One bar per tool, made when the tool is first shown.
  barFor(toolId) {
    let bar = this.bars.get(toolId);
    if (!bar) {
      const entry = TOOL_OPTION_BARS.get(toolId);
      bar = entry ? new entry.Bar(toolId, entry.nameKey) : new ToolOptionBar(toolId, String(toolId));
      bar.parent = this;
      this.bars.set(toolId, bar);
    }
    return bar;
  }

  showActiveTool() {
    const bar = this.barFor(shownTool(this.getAppData()));
    if (bar !== this.activeBar) this.barHost.replaceChildren(bar.el);
    this.activeBar = bar;
    this.toolButton.textContent = `${t(bar.nameKey)} \u25be`;
  }

  toggleToolChooser() {
    const evt = new AppEvent(EventType.uiDispatch, true);
    if (this.chooser.el.isConnected) {
      evt.data = { dispatchKind: UiCommand.closeFloatingOverlay, overlayWidget: this.chooser };
    } else {
      const { doc, appData } = this.menuContext();
      this.chooser.update(doc, appData);
      const r = this.toolButton.getBoundingClientRect();
      evt.data = { dispatchKind: UiCommand.showFloatingOverlay, overlayWidget: this.chooser, x: r.left, y: r.bottom + 2, pinToAnchorY: true };
    }
    this.dispatch(evt);
  }

  buildUI() {
    this.toolButton.title = t('toolOptionStrip.chooseTool');
    this.chooser.buildUI();
    for (const bar of this.bars.values()) bar.buildUI();
    this.showActiveTool();
  }
}
