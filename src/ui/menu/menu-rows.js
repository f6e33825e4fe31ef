// Building blocks of the menu tables. A menu is written as a list of rows,
// each an item (what it shows) beside its action (what it does); `menuTop` and
// `branch` split the list into the parallel `items` and `menuActions` arrays,
// so the two can never drift apart by a row.
import { EventType } from '../../core/events.js';
import { UiCommand } from '../../core/ui-command.js';

export const row = (item, action) => ({ item, action });

function split(rows) {
  return { items: rows.map((r) => r.item), actions: rows.map((r) => r.action) };
}

// A row that opens a submenu of the given rows.
export function branch(item, rows) {
  const { items, actions } = split(rows);
  return row({ ...item, sub: items }, { sub: actions });
}

export function menuTop(name, rows) {
  const { items, actions } = split(rows);
  return { name, items, menuActions: actions };
}

// Puts a row into a row list before the given index (both arrays at once).
export function insertRow(rows, index, r) {
  rows.splice(index, 0, r);
  return rows;
}

export function uiAction(dispatchKind, fields = {}, documentModelType = undefined) {
  const action = { appEventType: EventType.uiDispatch, payload: { dispatchKind, ...fields } };
  if (documentModelType !== undefined) action.documentModelType = documentModelType;
  return action;
}

export const dialogAction = (dialogRouteId, fields = {}) =>
  uiAction(UiCommand.dispatchAppDialogRouter, { dialogRouteId, ...fields });

export function toolModeAction(toolId, toolOptions = undefined) {
  return uiAction(UiCommand.setActiveToolPanelMode, toolOptions === undefined ? {} : { toolOptions }, toolId);
}

export const docAction = (documentModelType, payload) => ({ appEventType: EventType.documentAction, documentModelType, payload });

export const histAction = (payload) => ({ appEventType: EventType.historyGrouped, payload });
