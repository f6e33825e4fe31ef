// The menu tree as the host's native menu sees it: resolved labels, states,
// accelerators and, for each row that does something, its menu path. The
// host only ever hands a path back; the page resolves it in the same tree.
import { Locale } from '../../core/i18n/locale.js';
import { KeyboardHandler as K } from '../../core/keyboard-handler.js';
import { readRowState } from '../tool-options/input-handler.js';

export function isMacOSHost() {
  if (typeof navigator === 'undefined' || !navigator) return false;
  const hinted = navigator.userAgentData?.platform;
  const platform = typeof hinted === 'string' && hinted !== '' ? hinted : typeof navigator.platform === 'string' ? navigator.platform : '';
  return platform.toLowerCase().includes('mac');
}

const NAMED_TOKENS = new Map([
  [K.Ctrl, 'CmdOrCtrl'],
  [K.CtrlOrAlt, 'CmdOrCtrl'],
  [K.Shift, 'Shift'],
  [K.Alt, 'Alt'],
  [K.Plus, 'Plus'],
  [K.Minus, 'Minus'],
  [K.Digit0, 'Digit0'],
  [K.Digit1, 'Digit1'],
]);

const LABEL_TOKENS = new Map([
  ['+', 'Plus'],
  ['-', 'Minus'],
  [' ', 'Space'],
  ['F5', 'F5'],
  ['F6', 'F6'],
]);

// The accelerator token of one key definition, or null for keys the native
// menu has no name for (brackets, full stop, other digits ...).
function acceleratorToken(keyDef) {
  if (NAMED_TOKENS.has(keyDef)) return NAMED_TOKENS.get(keyDef);
  const label = typeof keyDef?.label === 'string' ? keyDef.label : '';
  if (/^[a-z]$/i.test(label)) return `Key${label.toUpperCase()}`;
  return LABEL_TOKENS.get(label) ?? null;
}

export function shortcutKeysToNativeAccelerator(shortcutKeys) {
  if (shortcutKeys == null) return null;
  if (typeof shortcutKeys === 'string') return shortcutKeys;
  if (!Array.isArray(shortcutKeys)) return null;
  const tokens = shortcutKeys.map(acceleratorToken).filter((token) => token != null);
  return tokens.length > 0 ? tokens.join('+') : null;
}

// A template's text; when the template resolves to nothing, its parts each
// resolved alone and joined with blanks.
function resolveLabel(name) {
  if (Array.isArray(name)) {
    const text = Locale.get(name);
    if (text) return text;
    return name.map((part) => (typeof part === 'string' ? Locale.get(part) || part : String(part))).join(' ');
  }
  const text = Locale.get(name);
  return text || String(name ?? '');
}

// Native menus read "&" as a mnemonic marker; a doubled one is a plain "&".
const escapeAmpersands = (text) => text.replaceAll('&', '&&');

function buildItems(items, actions, prefix, doc, appData) {
  return items.map((item, r) => {
    const action = actions?.[r] ?? null;
    const stateful = typeof item.resolveRowState === 'function';
    const state = readRowState(item, doc, appData, r);
    let label = resolveLabel(item.name);
    if (state?.labelOverride != null && state.labelOverride !== '') label = String(state.labelOverride);
    if (item.opensDialog) label += '...';
    const spec = { label: escapeAmpersands(label) };
    const path = [...prefix, r];
    if (Array.isArray(item.sub) && Array.isArray(action?.sub)) spec.submenu = buildItems(item.sub, action.sub, path, doc, appData);
    else if (action?.appEventType != null) spec.path = path;
    else if (Array.isArray(action?.sub)) spec.submenu = [];
    const accelerator = shortcutKeysToNativeAccelerator(item.shortcut ?? null);
    if (accelerator) spec.accelerator = accelerator;
    spec.enabled = stateful ? (state?.enabled == null ? true : !!state.enabled) : true;
    if (stateful && state?.checked != null) spec.checked = !!state.checked;
    if (item.separatorAfter) spec.separatorAfter = true;
    return spec;
  });
}

export function buildNativeMenuSpec(menuData, doc = null, appData = null) {
  const menus = (Array.isArray(menuData) ? menuData : []).map((top, i) => ({
    title: escapeAmpersands(Locale.get(top.name) || String(top.name ?? '')),
    items: buildItems(top.items ?? [], top.menuActions ?? [], [i], doc ?? null, appData ?? null),
  }));
  return { menus, hideHtmlMenuBar: isMacOSHost() };
}
