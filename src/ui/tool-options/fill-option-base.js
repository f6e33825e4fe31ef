// The selection tools' option bar. Its right-click menu is the Select menu
// with Free Transform, built once for every selection tool's bar.
import { buildSelectMenu } from '../menu/menu-bar-select-menu.js';
import { InputHandler } from './input-handler.js';
import { ToolOptionBar } from './tool-option-bar.js';

export class FillOptionBase extends ToolOptionBar {
  static selectMenu = null;

  contextMenu() {
    if (!FillOptionBase.selectMenu) {
      const { items, menuActions } = buildSelectMenu(true);
      FillOptionBase.selectMenu = new InputHandler(items, menuActions);
    }
    return FillOptionBase.selectMenu;
  }
}
