// The shipped string tables: the language list, every table against English
// (keys, placeholders, the literals a translation must carry over), and the
// More > Language menu built from the list.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { get as t, Locale } from '../../src/core/i18n/locale.js';
import { AdjustmentEngine } from '../../src/features/adjustments/adjustment-engine.js';
import { defaultFilterDescriptor } from '../../src/features/filters/filter-catalogue.js';
import { FilterDefs } from '../../src/features/filters/filter-defs.js';
import { ENUM_CHOICES, PARAMETER_LABELS } from '../../src/ui/filter-panels/parameter-vocabulary.js';
import { createMenuBarData } from '../../src/ui/menu/menu-bar-data.js';
import { buildMoreMenu } from '../../src/ui/menu/menu-bar-filter-view-window-menus.js';
import { engineForTests } from './helpers/engine.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const localeDir = path.join(root, 'src/core/i18n/locales');
const readJson = (name) => JSON.parse(fs.readFileSync(path.join(localeDir, name), 'utf8'));

const languages = readJson('languages.json');
const english = readJson('en.json');

// Every leaf of a table as [dot path, value]; a group is walked, anything else is a leaf.
function leaves(table, prefix = '') {
  return Object.entries(table).flatMap(([key, value]) =>
    value !== null && typeof value === 'object' && !Array.isArray(value) ? leaves(value, `${prefix}${key}.`) : [[prefix + key, value]]);
}
const englishLeaves = leaves(english);
const englishKeys = englishLeaves.map(([key]) => key);

const placeholders = (text) => (text.match(/VAR\d/g) ?? []).sort();
// What a translation keeps exactly as often as the English text has it.
const LITERALS = ['Quillavent', '\n', '‣', '…', '...', '×', '::'];
const count = (text, literal) => text.split(literal).length - 1;

describe('the language list', () => {
  test('forty languages, each a code and a name, codes unique', () => {
    assert.equal(languages.length, 40);
    for (const entry of languages) {
      assert.deepEqual(Object.keys(entry).sort(), ['code', 'name'], JSON.stringify(entry));
      assert.match(entry.code, /^[a-z]{2}(-[A-Z]{2})?$/);
      assert.ok(entry.name.trim().length > 0 && entry.name === entry.name.trim(), entry.code);
    }
    const codes = languages.map((l) => l.code);
    assert.deepEqual(codes.filter((c, i) => codes.indexOf(c) !== i), []);
    const names = languages.map((l) => l.name);
    assert.deepEqual(names.filter((n, i) => names.indexOf(n) !== i), []);
  });

  test('English first, then the others in code order', () => {
    assert.deepEqual(languages[0], { name: 'English', code: 'en' });
    const rest = languages.slice(1).map((l) => l.code);
    assert.deepEqual(rest, [...rest].sort());
  });

  test('every listed code has a table and every table is listed', () => {
    const listed = new Set(languages.map((l) => `${l.code}.json`));
    const files = fs.readdirSync(localeDir).filter((f) => f.endsWith('.json') && f !== 'languages.json');
    assert.deepEqual(files.filter((f) => !listed.has(f)), [], 'tables no language names');
    assert.deepEqual([...listed].filter((f) => !files.includes(f)), [], 'languages without a table');
  });
});

describe('each table against English', () => {
  for (const { code } of languages.slice(1)) {
    test(code, () => {
      const table = readJson(`${code}.json`);
      const own = new Map(leaves(table));
      assert.deepEqual(englishKeys.filter((k) => !own.has(k)), [], `${code}: keys missing`);
      assert.deepEqual([...own.keys()].filter((k) => !englishKeys.includes(k)), [], `${code}: keys English lacks`);
      const faults = [];
      for (const [key, source] of englishLeaves) {
        const text = own.get(key);
        if (typeof text !== 'string' || text.trim() === '') {
          faults.push(`${key}: not a text`);
          continue;
        }
        if (placeholders(text).join() !== placeholders(source).join()) faults.push(`${key}: placeholders ${placeholders(text)} for ${placeholders(source)}`);
        for (const literal of LITERALS) {
          if (count(text, literal) !== count(source, literal)) faults.push(`${key}: ${JSON.stringify(literal)} ${count(text, literal)} times, English ${count(source, literal)}`);
        }
        if (text !== text.trim()) faults.push(`${key}: blanks at an end`);
      }
      assert.deepEqual(faults, []);
    });
  }
});

describe('the menus in every language', () => {
  let data;
  before(async () => {
    await engineForTests();
    Locale.init({ languages, tables: { en: english } }, 'en');
    data = createMenuBarData(() => []);
  });
  after(() => Locale.init({ languages, tables: { en: english } }, 'en'));

  // Each submenu as its rows' labels, with the titles above it.
  function submenus() {
    const out = [];
    const walk = (items, where) => {
      out.push([where, items.map((item) => t(item.name))]);
      items.forEach((item) => item.sub && walk(item.sub, `${where} > ${t(item.name)}`));
    };
    out.push(['strip', data.map((top) => t(top.name))]);
    data.forEach((top) => walk(top.items, t(top.name)));
    return out;
  }

  const duplicates = (labels) => labels.filter((l, i) => labels.indexOf(l) !== i);
  const englishDuplicates = () => submenus().map(([, labels]) => duplicates(labels));

  // Two rows of one menu that English tells apart must not read the same.
  for (const { code } of languages.slice(1)) {
    test(`${code}: rows of a menu stay apart and every title is translated text`, async () => {
      Locale.init({ languages, tables: { en: english } }, 'en');
      const allowed = englishDuplicates();
      assert.equal(await Locale.setLanguage(Locale.findLanguageIndex(code), async () => readJson(`${code}.json`)), true);
      const clashes = submenus().flatMap(([where, labels], i) => {
        const extra = duplicates(labels).filter((l) => !allowed[i].includes(l));
        return extra.length ? [`${where}: ${extra.join(', ')}`] : [];
      });
      assert.deepEqual(clashes, []);
      const titles = data.map((top) => t(top.name));
      assert.ok(titles.every((title) => title && !title.startsWith('topMenu.')), titles.join());
    });
  }
});

describe('the parameter editors in every language', () => {
  // Label keys of each editor's controls, then the choice keys of each list.
  let groups;
  before(async () => {
    await engineForTests();
    const ids = [...Object.keys(AdjustmentEngine.names), ...FilterDefs.filterMenuGroups.flatMap((g) => g.filterIds ?? [g.filterClassId])];
    const labels = (id) => Object.entries(defaultFilterDescriptor(id) ?? {})
      .filter(([key, value]) => PARAMETER_LABELS[key] && ['UntF', 'long', 'doub', 'bool', 'enum'].includes(value?.t))
      .map(([key]) => PARAMETER_LABELS[key]);
    groups = [...ids.map((id) => [`editor ${JSON.stringify(id)}`, [...new Set(labels(id))]]),
      ...Object.entries(ENUM_CHOICES).map(([type, list]) => [`choices ${type}`, list.map(([, key]) => key)])];
  });

  const englishText = new Map(englishLeaves);
  // Two keys of one group that English tells apart must not read the same, case aside.
  for (const { code } of languages.slice(1)) {
    test(`${code}: no two labels of one editor and no two choices of one list read alike`, () => {
      const own = new Map(leaves(readJson(`${code}.json`)));
      const clashes = groups.flatMap(([where, keys]) => keys.flatMap((key, i) => keys.slice(i + 1)
        .filter((other) => englishText.get(key) !== englishText.get(other)
          && own.get(key)?.toLocaleLowerCase(code) === own.get(other)?.toLocaleLowerCase(code))
        .map((other) => `${where}: ${key} and ${other} both read "${own.get(key)}"`)));
      assert.deepEqual(clashes, []);
    });
  }
});

describe('More > Language with the shipped list', () => {
  // The browser's preferred languages order the rows; none is set outside this group.
  const prefer = (languages) => Object.defineProperty(globalThis, 'navigator', { value: { platform: 'Linux', languages }, configurable: true });
  after(() => delete globalThis.navigator);

  const languageRows = (preferred) => {
    prefer(preferred);
    Locale.init({ languages, tables: { en: english } }, 'en');
    const menu = buildMoreMenu();
    return { rows: menu.items[0].sub, actions: menu.menuActions[0].sub, sorted: Locale.getSortedLanguages() };
  };

  test('forty rows by their own names with their codes, then Create translation', () => {
    const { rows, actions, sorted } = languageRows([]);
    assert.equal(rows.length, 41);
    assert.deepEqual(rows.slice(0, 40).map((r) => [t(r.name), r.shortcut]), sorted.map((l) => [l.name, l.code]));
    assert.deepEqual(rows.slice(0, 3).map((r) => [t(r.name), r.shortcut]), [['English', 'en'], ['Български', 'bg'], ['Català', 'ca']]);
    assert.deepEqual(actions.slice(0, 40).map((a) => languages[a.payload.lang].code), sorted.map((l) => l.code));
    assert.equal(t(rows[40].name), 'Create translation');
  });

  test('preferred languages follow English, regional tables included', () => {
    const { rows } = languageRows(['pt-BR', 'de-AT']);
    assert.deepEqual(rows.slice(0, 5).map((r) => r.shortcut), ['en', 'de', 'pt', 'pt-BR', 'bg']);
    assert.deepEqual(rows.slice(1, 4).map((r) => t(r.name)), ['Deutsch', 'Português', 'Português (Brasil)']);
  });
});
