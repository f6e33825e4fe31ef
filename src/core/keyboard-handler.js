// The key table shortcuts are written in, and the keys held right now by
// physical code. A key definition is {label, macLabel?, codes}; the tables
// hold shared objects, so code compares definitions by identity.

function platformText() {
  return typeof navigator !== 'undefined' && typeof navigator.platform === 'string' ? navigator.platform : '';
}

const isMacPlatform = (platform) => platform.toUpperCase().includes('MAC');

const key = (label, codes, macLabel) => Object.freeze(macLabel ? { label, macLabel, codes } : { label, codes });

// The command key sits where Ctrl does on other systems.
const ctrlCodes = isMacPlatform(platformText()) ? ['MetaLeft', 'MetaRight'] : ['ControlLeft', 'ControlRight'];
const altCodes = ['AltLeft', 'AltRight'];

const table = {
  Ctrl: key('Ctrl', ctrlCodes, '\u2318'),
  Shift: key('Shift', ['ShiftLeft', 'ShiftRight'], '\u21e7'),
  Alt: key('Alt', altCodes, '\u2325'),
  CtrlOrAlt: key('CtrlOrAlt', [...ctrlCodes, ...altCodes]),
  Plus: key('+', ['Equal', 'NumpadAdd']),
  Minus: key('-', ['Minus', 'NumpadSubtract']),
  BracketLeft: key('[', ['BracketLeft']),
  BracketRight: key(']', ['BracketRight']),
  Period: key('.', ['Period']),
  Semicolon: key(';', ['Semicolon']),
  Quote: key("'", ['Quote']),
  Space: key(' ', ['Space']),
  Enter: key('Enter', ['Enter', 'NumpadEnter']),
  Escape: key('Esc', ['Escape']),
  Delete: key('Delete', ['Delete']),
  Backspace: key('Backspace', ['Backspace']),
  Tab: key('Tab', ['Tab']),
  ArrowLeft: key('\u2190', ['ArrowLeft']),
  ArrowRight: key('\u2192', ['ArrowRight']),
  ArrowUp: key('\u2191', ['ArrowUp']),
  ArrowDown: key('\u2193', ['ArrowDown']),
};
for (let d = 0; d <= 9; d++) table[`Digit${d}`] = key(String(d), [`Digit${d}`, `Numpad${d}`]);
for (let c = 65; c <= 90; c++) {
  const letter = String.fromCharCode(c);
  table[`Key${letter}`] = key(letter, [`Key${letter}`]);
}
for (let f = 1; f <= 12; f++) table[`F${f}`] = key(`F${f}`, [`F${f}`]);

// A string is shown as written; keys are joined "Alt+Ctrl + N" elsewhere and
// "⌥ + ⌘ + N" on macOS.
export function formatShortcut(shortcut, platform = platformText()) {
  if (shortcut == null) return '';
  if (typeof shortcut === 'string') return shortcut;
  if (!Array.isArray(shortcut) || shortcut.length === 0) return '';
  if (isMacPlatform(platform)) return shortcut.map((k) => k.macLabel ?? k.label).join(' + ');
  const labels = shortcut.map((k) => k.label);
  if (labels.length === 1) return labels[0];
  return `${labels.slice(0, -1).join('+')} + ${labels[labels.length - 1]}`;
}

export class KeyboardHandler {
  static formatShortcut = formatShortcut;
  #held = new Set();
  #detach = null;

  // Tracks held keys from the target's key events, before any handler can stop
  // them; losing focus lets go of all.
  attach(target = window) {
    this.detach();
    const stop = new AbortController();
    const options = { capture: true, signal: stop.signal };
    target.addEventListener('keydown', (e) => this.#held.add(e.code), options);
    target.addEventListener('keyup', (e) => this.#held.delete(e.code), options);
    target.addEventListener('blur', () => this.#held.clear(), { signal: stop.signal });
    this.#detach = () => stop.abort();
    return this;
  }

  detach() {
    this.#detach?.();
    this.#detach = null;
  }

  isCodeDown(code) {
    return this.#held.has(code);
  }

  isDown(keyDef) {
    return !!keyDef && keyDef.codes.some((c) => this.#held.has(c));
  }

  heldCodes() {
    return [...this.#held];
  }
}
Object.assign(KeyboardHandler, table);
