// The one menu tree: nine top menus, in the order their index is the first
// element of every menu path.
import { buildEditMenu, buildFileMenu } from './menu-bar-file-edit-menus.js';
import { buildFilterMenu, buildMoreMenu, buildViewMenu, buildWindowMenu } from './menu-bar-filter-view-window-menus.js';
import { buildImageMenu, buildLayerMenu } from './menu-bar-image-layer-menus.js';
import { buildSelectMenu } from './menu-bar-select-menu.js';

export function createMenuBarData(getRightSidebarRows) {
  return [
    buildFileMenu(),
    buildEditMenu(),
    buildImageMenu(),
    buildLayerMenu(),
    buildSelectMenu(false),
    buildFilterMenu(),
    buildViewMenu(),
    buildWindowMenu(getRightSidebarRows),
    buildMoreMenu(),
  ];
}
