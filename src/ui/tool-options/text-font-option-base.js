// The transform tools' option bar. Its right-click menu is the Free Transform
// menu for this bar's own tool, so its rows drive whichever transform tool is
// active; each bar builds it once.
import { getFreeTransformActions, getFreeTransformMenuItems } from './free-transform-menu-data.js';
import { InputHandler } from './input-handler.js';
import { ToolOptionBar } from './tool-option-bar.js';

export class TextFontOptionBase extends ToolOptionBar {
  #menu = null;

  contextMenu() {
    this.#menu ??= new InputHandler(getFreeTransformMenuItems(), getFreeTransformActions(this.toolId));
    return this.#menu;
  }
}
