// The key table: the shortcuts the menus show, performed. It is built from the
// menu tree itself, so a shortcut is written once, in its row; a key press is
// matched against it by physical key code and modifiers, and the row's state
// at that moment decides whether it runs.
import { KeyboardHandler as K } from '../../core/keyboard-handler.js';
import { readRowState } from '../tool-options/input-handler.js';

const KEY_DEFS = Object.values(K).filter((v) => v && typeof v === 'object' && Array.isArray(v.codes));
const MODIFIER_FLAGS = new Map([
  [K.Ctrl, 'ctrl'],
  [K.Shift, 'shift'],
  [K.Alt, 'alt'],
]);

// The command key of macOS stands where Ctrl does elsewhere; the key
// definitions already say which physical keys Ctrl means.
const commandIsMeta = K.Ctrl.codes.includes('MetaLeft');

const comboKey = ({ ctrl, shift, alt }, code) => `${ctrl ? 'C' : ''}${shift ? 'S' : ''}${alt ? 'A' : ''}:${code}`;

// The key a shown name stands for: its label or its mac label.
function keyNamed(name) {
  return KEY_DEFS.find((k) => k.label === name || k.macLabel === name) ?? null;
}

// "Ctrl + +" splits into "Ctrl", "" and "": two empty pieces in a row are the plus key.
function splitShownKeys(text) {
  const parts = text.split('+').map((p) => p.trim());
  const names = [];
  for (let i = 0; i < parts.length; i++) {
    if (parts[i] !== '') names.push(parts[i]);
    else if (parts[i + 1] === '') {
      names.push('+');
      i++;
    } else return null;
  }
  return names;
}

// A string shortcut as key definitions, or null when it names no keys (the
// Language rows show their language codes there).
function keysOfText(text) {
  const names = splitShownKeys(text);
  if (!names || names.length === 0) return null;
  const keys = names.map(keyNamed);
  return keys.every(Boolean) ? keys : null;
}

// The modifier sets and the main key a shortcut means; CtrlOrAlt gives two
// sets. [] when it is no key combination (no main key, or two of them).
export function shortcutCombos(shortcut) {
  const keys = typeof shortcut === 'string' ? keysOfText(shortcut) : Array.isArray(shortcut) ? shortcut : null;
  if (!keys || keys.length === 0) return [];
  let sets = [{ ctrl: false, shift: false, alt: false }];
  let main = null;
  for (const key of keys) {
    if (key === K.CtrlOrAlt) {
      sets = sets.flatMap((s) => [{ ...s, ctrl: true }, { ...s, alt: true }]);
    } else if (MODIFIER_FLAGS.has(key)) {
      const flag = MODIFIER_FLAGS.get(key);
      sets = sets.map((s) => ({ ...s, [flag]: true }));
    } else if (main === null && key && Array.isArray(key.codes)) {
      main = key;
    } else {
      return [];
    }
  }
  return main ? sets.map((mods) => ({ ...mods, key: main })) : [];
}

// Every row with a shortcut, in menu order (top menus left to right, rows top
// to bottom, a submenu's rows right after its row): {path, rows, action,
// shortcut}, where rows are the {item, index} from the top menu down to it.
export function collectShortcutRows(menuData) {
  const out = [];
  const walk = (items, actions, path, chain) => {
    items.forEach((item, i) => {
      const action = actions?.[i] ?? null;
      const here = [...chain, { item, index: i }];
      if (Array.isArray(item.sub)) {
        walk(item.sub, Array.isArray(action?.sub) ? action.sub : [], [...path, i], here);
      } else if (item.shortcut != null && item.shortcut !== '' && action?.appEventType != null) {
        out.push({ path: [...path, i], rows: here, action, shortcut: item.shortcut });
      }
    });
  };
  (Array.isArray(menuData) ? menuData : []).forEach((top, t) => {
    if (top && Array.isArray(top.items)) walk(top.items, top.menuActions ?? [], [t], []);
  });
  return out;
}

// Combination -> row. Where two rows claim one combination, the first in menu
// order keeps it (Layer > New > Layer via Copy before Layer > Duplicate Layer,
// both Ctrl + J): that row is the one the menus show first, and the later
// claim is kept in `overruled` for whoever reads the table.
export function buildKeyTable(menuData) {
  const byCombo = new Map();
  const overruled = [];
  for (const row of collectShortcutRows(menuData)) {
    for (const combo of shortcutCombos(row.shortcut)) {
      for (const code of combo.key.codes) {
        const key = comboKey(combo, code);
        const holder = byCombo.get(key);
        if (!holder) byCombo.set(key, row);
        else if (holder !== row) overruled.push({ key, row, holder });
      }
    }
  }
  return { byCombo, overruled };
}

// The row a key press stands for, or null. Shift on a key whose shown symbol
// it types (Shift with "=" typing "+") also counts as the key without Shift.
export function matchKeyEvent(table, e) {
  if (!table || !e || typeof e.code !== 'string' || e.code === '' || e.isComposing) return null;
  const mods = { ctrl: !!(commandIsMeta ? e.metaKey : e.ctrlKey), shift: !!e.shiftKey, alt: !!e.altKey };
  // The other system's modifier (Ctrl on macOS, the Super key elsewhere) belongs to no shortcut.
  if (commandIsMeta ? e.ctrlKey : e.metaKey) return null;
  const row = table.byCombo.get(comboKey(mods, e.code));
  if (row) return row;
  if (!mods.shift) return null;
  const unshifted = table.byCombo.get(comboKey({ ...mods, shift: false }, e.code));
  if (!unshifted) return null;
  const main = shortcutCombos(unshifted.shortcut).find((c) => c.key.codes.includes(e.code))?.key;
  return main && e.key === main.label && !/^[A-Za-z0-9]$/.test(main.label) ? unshifted : null;
}

// Whether the row may run now: it and every row above it are enabled for this
// document and state, and a launch payload's menu list shows them all.
export function isShortcutRowEnabled(row, doc, appData) {
  let visible = appData?.menuVisibility;
  visible = Array.isArray(visible) ? visible[row.path[0]] : 1;
  for (const { item, index } of row.rows) {
    if (readRowState(item, doc, appData, index)?.enabled === false) return false;
    if (visible === 1) continue;
    if (!Array.isArray(visible)) return false;
    visible = visible[index];
    if (visible === 0 || visible == null) return false;
    if (!Array.isArray(visible)) visible = 1;
  }
  return true;
}

const TEXT_INPUT_TYPES = new Set(['', 'text', 'search', 'email', 'url', 'tel', 'password', 'number', 'date', 'time', 'datetime-local', 'month', 'week']);

// Keys typed into a text field, a dialog's own controls or a plugin's frame
// belong to them, never to the menus.
export function focusKeepsKeys(active) {
  if (!active || typeof active.tagName !== 'string') return false;
  const tag = active.tagName.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT' || tag === 'IFRAME') return true;
  if (tag === 'INPUT' && TEXT_INPUT_TYPES.has(String(active.type ?? '').toLowerCase())) return true;
  if (active.isContentEditable) return true;
  return typeof active.closest === 'function' && active.closest('.qv-dialog') != null;
}
