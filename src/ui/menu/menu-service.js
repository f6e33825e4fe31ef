// Offers the menus to the shell: the strip, the tree builder and the native
// menu bridge. The tree is first built as the controller starts (the layer
// effects and filters come from the engine, which has loaded by then), so the
// strip has its buttons when the controller makes it; the controller builds
// it again once the sidebar panels and plugins are known.
import { provideService, registerLaunchStep } from '../shell/app-extensions.js';
import { createMenuBarData } from './menu-bar-data.js';
import { MenuBar } from './menu-bar.js';
import {
  installNativeMenuActionBridge,
  installNativeMenuFromMenuBarData,
  refreshNativeMenuFromMenuBarData,
} from './native-menu-bridge.js';

provideService('menus', {
  MenuBar,
  createMenuBarData,
  installNativeMenuActionBridge,
  installNativeMenuFromMenuBarData,
  refreshNativeMenuFromMenuBarData,
});

registerLaunchStep('construct', () => {
  MenuBar.data = createMenuBarData(() => []);
});
