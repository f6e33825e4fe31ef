// Turning a menu row into the event it performs. Every consumer of the menu
// tree (the strip, the native menu, the command palette, the key table) ends
// here or builds the same event, so a command is described once: by its action
// record. A consumer that knows the row also sets the event's `commandLabel`
// to the row's shown label, so a command nothing performs can be named.
import { AppEvent } from '../../core/events.js';

// A deep copy through JSON: handlers may change event.data without touching
// the stored tree, and members whose value is undefined drop out.
export function cloneMenuPayload(value) {
  if (value === undefined) return undefined;
  return JSON.parse(JSON.stringify(value));
}

export function isMenuActionDescriptor(action) {
  return action != null && action.appEventType != null;
}

const isIndex = (i) => Number.isInteger(i) && i >= 0;

// The node at [top, row, sub-row, ...], leaf or branch; null when the path
// leaves the tree or is shorter than a top menu and a row. Paths can arrive
// from outside the page, so only plain indexes are followed.
export function walkMenuActionPath(menuData, path) {
  if (!Array.isArray(menuData) || !Array.isArray(path) || path.length < 2 || !path.every(isIndex)) return null;
  const top = menuData[path[0]];
  if (!top || !Array.isArray(top.menuActions)) return null;
  let node = top.menuActions[path[1]];
  if (!node) return null;
  for (const index of path.slice(2)) {
    if (!Array.isArray(node.sub)) return null;
    node = node.sub[index];
    if (!node) return null;
  }
  return node;
}

export function resolveMenuBarAction(menuData, path) {
  const node = walkMenuActionPath(menuData, path);
  return isMenuActionDescriptor(node) ? node : null;
}

export function readMenuActionFields(descriptor) {
  return {
    type: descriptor.appEventType,
    routingChannel: descriptor.documentModelType ?? null,
    payload: descriptor.payload !== undefined ? descriptor.payload : null,
  };
}

export function buildMenuAppEvent(descriptor) {
  const { type, routingChannel, payload } = readMenuActionFields(descriptor);
  const evt = new AppEvent(type, true);
  evt.routingChannel = routingChannel;
  evt.data = payload === null ? null : cloneMenuPayload(payload);
  return evt;
}

export function dispatchMenuActionDescriptor(dispatchTarget, descriptor) {
  dispatchTarget.dispatch(buildMenuAppEvent(descriptor));
}

export function dispatchMenuBarActionPath(dispatchTarget, menuData, path) {
  const action = resolveMenuBarAction(menuData, path);
  if (!action) return false;
  dispatchMenuActionDescriptor(dispatchTarget, action);
  return true;
}
