// The page's side of the native menu: it sends the host the menu
// layout at every refresh point, and turns the host's menu and quit
// events into the same events a click in the strip dispatches.
import { hasHostEvents, hasHostInvoke, invokeHost, listenHost } from '../../core/native-host.js';
import { EventType } from '../../core/events.js';
import { UiCommand } from '../../core/ui-command.js';
import { buildMenuAppEvent, dispatchMenuActionDescriptor, isMenuActionDescriptor, resolveMenuBarAction } from './menu-action-dispatch.js';
import { menuItemsAtPath, menuRowLabel } from './menu-row-label.js';
import { buildNativeMenuSpec } from './native-menu-layout.js';

export const QUILLAVENT_MENU_ACTION_EVENT = 'quillavent:menu-action';
export const QUILLAVENT_CHROME_EVENT = 'quillavent:chrome';
export const QUILLAVENT_QUIT_REQUEST_EVENT = 'quillavent:quit-requested';
export const HTML_MENU_HIDDEN_CLASS = 'quillavent-hide-html-menu';
export const INSTALL_NATIVE_MENU_COMMAND = 'quillavent_install_native_menu';

let nativeMenuInstalled = false;

export function isNativeMenuBarInstalled() {
  return nativeMenuInstalled;
}

export function setHtmlMenuBarHidden(hidden) {
  if (typeof document === 'undefined' || !document.body) return;
  document.body.classList.toggle(HTML_MENU_HIDDEN_CLASS, !!hidden);
}

// {action: descriptor} is dispatched as it is; {path} is looked up in the tree.
export function handleMenuActionPayload(payload, getMenuData, dispatchTarget) {
  if (payload == null || typeof payload !== 'object') return;
  if (isMenuActionDescriptor(payload.action)) {
    dispatchMenuActionDescriptor(dispatchTarget, payload.action);
    return;
  }
  if (payload.path == null) return;
  const menuData = getMenuData();
  const action = resolveMenuBarAction(menuData, payload.path);
  if (!action) return;
  const evt = buildMenuAppEvent(action);
  const row = menuItemsAtPath(menuData, payload.path)?.at(-1);
  if (row) evt.commandLabel = menuRowLabel(row.item, dispatchTarget.getCurrentDoc?.() ?? null, dispatchTarget.appData ?? null, row.index);
  dispatchTarget.dispatch(evt);
}

function handleChromePayload(payload) {
  if (payload?.hideHtmlMenuBar !== true) return;
  setHtmlMenuBarHidden(true);
  window.dispatchEvent(new Event('resize'));
}

const SUBSCRIPTIONS = [
  ['_quillaventNativeMenuUnlisten', QUILLAVENT_MENU_ACTION_EVENT, (payload, o) => handleMenuActionPayload(payload, o.getMenuData, o.dispatchTarget)],
  ['_quillaventNativeChromeUnlisten', QUILLAVENT_CHROME_EVENT, (payload) => handleChromePayload(payload)],
  [
    '_quillaventNativeQuitUnlisten',
    QUILLAVENT_QUIT_REQUEST_EVENT,
    (payload, o) => dispatchMenuActionDescriptor(o.dispatchTarget, { appEventType: EventType.uiDispatch, payload: { dispatchKind: UiCommand.exitApplication } }),
  ],
];

export function installNativeMenuActionBridge({ getMenuData, dispatchTarget }) {
  if (!hasHostEvents()) return () => {};
  const options = { getMenuData, dispatchTarget };
  for (const [field, eventName, handle] of SUBSCRIPTIONS) {
    listenHost(eventName, (event) => handle(event?.payload, options)).then(
      (unlisten) => {
        dispatchTarget[field] = unlisten;
      },
      () => {},
    );
  }
  return () => {
    for (const [field] of SUBSCRIPTIONS) {
      if (typeof dispatchTarget[field] === 'function') dispatchTarget[field]();
      dispatchTarget[field] = null;
    }
  };
}

// Settles with the host's answer; a failure (also in building the
// layout) rejects and never throws at the caller.
export async function installNativeMenuFromMenuBarData({ getMenuData, getCurrentDoc, getAppData, onHtmlMenuBarHidden } = {}) {
  if (!hasHostInvoke()) return;
  const spec = buildNativeMenuSpec(getMenuData(), getCurrentDoc?.() ?? null, getAppData?.() ?? null);
  // The strip goes at once, so it never shows beside a native menu bar.
  if (spec.hideHtmlMenuBar) setHtmlMenuBarHidden(true);
  await invokeHost(INSTALL_NATIVE_MENU_COMMAND, { spec });
  nativeMenuInstalled = true;
  if (spec.hideHtmlMenuBar && typeof onHtmlMenuBarHidden === 'function') onHtmlMenuBarHidden();
}

// Every refresh sends the whole layout again; the host keeps nothing.
export function refreshNativeMenuFromMenuBarData(options) {
  return installNativeMenuFromMenuBarData(options);
}
