// Every user-visible text, by dot path into the string tables, with English as
// the fallback. The tables arrive in I18N_DATA, read by the page before any
// module runs: {languages: [{name, code}], tables: {code: nested texts}}.

const TABLE_FOLDER = 'core/i18n/locales/';

let data = { languages: [{ name: 'English', code: 'en' }], tables: {} };
let activeIndex = 0;

function lookup(table, key) {
  let node = table;
  for (const part of key.split('.')) {
    if (node === null || typeof node !== 'object' || !Object.hasOwn(node, part)) return undefined;
    node = node[part];
  }
  return node;
}

function cut(text) {
  const i = text.indexOf('::');
  return i < 0 ? text : text.slice(0, i);
}

// The text of a key, or undefined when neither the active table nor English holds one.
function textOf(key) {
  const active = data.tables[getCurrentLanguageCode()];
  let v = active ? lookup(active, key) : undefined;
  if (typeof v !== 'string') v = data.tables.en ? lookup(data.tables.en, key) : undefined;
  return typeof v === 'string' ? cut(v) : undefined;
}

function resolvePart(part) {
  if (Array.isArray(part)) return get(part);
  if (typeof part === 'number') return String(part);
  return typeof part === 'string' ? get(part) : '';
}

export function get(pathOrTemplate) {
  if (Array.isArray(pathOrTemplate)) {
    const [head, ...rest] = pathOrTemplate;
    if (typeof head !== 'string') return '';
    let text = textOf(head) ?? head;
    rest.forEach((part, i) => {
      const value = resolvePart(part);
      // A function keeps "$" in the value from being read as a pattern.
      text = text.replace(`VAR${i}`, () => value);
    });
    return text;
  }
  if (typeof pathOrTemplate !== 'string') return '';
  return textOf(pathOrTemplate) ?? pathOrTemplate;
}

// The key's text with VAR0, VAR1, … replaced by the values as given: names
// the user chose, never looked up as keys.
export function fill(key, ...values) {
  let text = get(key);
  values.forEach((value, i) => {
    text = text.replace(`VAR${i}`, () => String(value));
  });
  return text;
}

export function init(i18nData, code = null) {
  const languages = Array.isArray(i18nData?.languages) ? i18nData.languages : [];
  data = {
    languages: languages.filter((l) => l && typeof l.code === 'string' && typeof l.name === 'string'),
    tables: { ...(i18nData?.tables ?? {}) },
  };
  const index = code == null ? -1 : findLanguageIndex(code);
  activeIndex = index >= 0 ? index : Math.max(0, findLanguageIndex('en'));
}

export function getLanguages() {
  return data.languages.map((l) => ({ ...l }));
}

export function getCurrentLanguageIndex() {
  return activeIndex;
}

export function getCurrentLanguageCode() {
  return data.languages[activeIndex]?.code ?? 'en';
}

export function findLanguageIndex(code) {
  return data.languages.findIndex((l) => l.code === code);
}

export function hasTable(code) {
  return Object.hasOwn(data.tables, code);
}

export function addTable(code, table) {
  data.tables[code] = table;
}

// A language is preferred when the browser lists its code, or a tag whose
// primary subtag is its code ("de-AT" prefers "de").
function preferredCodes() {
  const tags = typeof navigator !== 'undefined' && Array.isArray(navigator.languages) ? navigator.languages : [];
  const set = new Set();
  for (const tag of tags) {
    if (typeof tag !== 'string') continue;
    set.add(tag.toLowerCase());
    set.add(tag.toLowerCase().split('-')[0]);
  }
  return set;
}

export function getSortedLanguages() {
  const preferred = preferredCodes();
  const rank = (l) => (l.code === 'en' ? 0 : preferred.has(l.code.toLowerCase()) ? 1 : 2);
  return getLanguages().sort((a, b) => rank(a) - rank(b) || (a.code < b.code ? -1 : a.code > b.code ? 1 : 0));
}

// Loads the language's table when it is not here yet, then makes it active.
// Resolves to false for an index with no language or a table that fails to load.
export async function setLanguage(index, fetchTable = fetchTableFromAssets) {
  const lang = data.languages[index];
  if (!lang) return false;
  if (!hasTable(lang.code)) {
    try {
      addTable(lang.code, await fetchTable(lang.code));
    } catch (err) {
      console.warn('Quillavent: could not load the string table', lang.code, err);
      return false;
    }
  }
  activeIndex = index;
  return true;
}

async function fetchTableFromAssets(code) {
  const r = await fetch(`${TABLE_FOLDER}${encodeURIComponent(code)}.json`);
  if (!r.ok) throw new Error(`status ${r.status}`);
  return r.json();
}

export const Locale = Object.freeze({
  get,
  init,
  getLanguages,
  getCurrentLanguageIndex,
  getCurrentLanguageCode,
  findLanguageIndex,
  getSortedLanguages,
  setLanguage,
  hasTable,
  addTable,
});

if (typeof globalThis.I18N_DATA === 'object' && globalThis.I18N_DATA) init(globalThis.I18N_DATA, globalThis.I18N_DATA.activeCode);
