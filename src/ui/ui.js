// The shell: the controller with its method groups and command table, started
// once the page has loaded.
import { AppController } from './shell/app-controller.js';
import './shell/app-controller-launch.js';
import './shell/app-controller-menus.js';

export const CONTROLLER_MARK = 'qv:controller';

export function whenWindowLoaded() {
  return new Promise((resolve) => {
    if (document.readyState === 'complete') resolve();
    else window.addEventListener('load', () => resolve(), { once: true });
  });
}

// An embedding page may hand the editor its launch payload on the frame's window.
// launchReads: from startLaunchReads (ui/shell/app-controller-launch), begun
// as the page started.
export function startApplication(root = document.body, launchReads = null) {
  const controller = new AppController({ root, launchPayload: window.quillaventLaunchPayload ?? null, launchReads });
  performance.mark(CONTROLLER_MARK);
  return controller;
}
