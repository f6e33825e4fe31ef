// The open sidebar panels, appData.effectRows: panel ids in the order they
// were opened, numeric ids kept as numbers and plugin ids as text.

// "16" gives 16 (a leading decimal number); "plg_ocr" stays as it is.
export function normalizePanelId(panelId) {
  const m = /^\s*[+-]?\d+/.exec(String(panelId ?? ''));
  return m ? Number.parseInt(m[0], 10) : panelId;
}

export function findPanelInEffectRowsIndex(panelId, effectRows) {
  if (!Array.isArray(effectRows)) return -1;
  const id = normalizePanelId(panelId);
  return effectRows.findIndex((e) => e === id || (typeof id === 'number' && String(id) === String(e)));
}

export function isPanelInEffectRows(panelId, appData) {
  if (!appData || !Array.isArray(appData.effectRows)) return false;
  return findPanelInEffectRowsIndex(panelId, appData.effectRows) !== -1;
}

export function removePanelFromEffectRows(panelId, appData) {
  const i = findPanelInEffectRowsIndex(panelId, appData?.effectRows);
  if (i === -1) return false;
  appData.effectRows.splice(i, 1);
  return true;
}

// True when the panel was not open before.
export function addPanelToEffectRows(panelId, appData) {
  if (!appData) return false;
  if (!Array.isArray(appData.effectRows)) appData.effectRows = [];
  if (findPanelInEffectRowsIndex(panelId, appData.effectRows) !== -1) return false;
  appData.effectRows.push(normalizePanelId(panelId));
  return true;
}
