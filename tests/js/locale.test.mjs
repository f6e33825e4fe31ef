import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Locale } from '../../src/core/i18n/locale.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const localeDir = path.join(root, 'src/core/i18n/locales');

const tables = {
  en: {
    file: { open: 'Open', save: 'Save::the File menu row', recent: 'Open Recent' },
    dialogs: { sent: 'Sent to VAR0', size: 'VAR0 × VAR1 mm', twice: 'VAR0 and VAR0', group: { inner: 'x' } },
    only: { english: 'Only in English' },
  },
  de: { file: { open: 'Öffnen', save: 'Speichern::Menüzeile' }, dialogs: { sent: 'An VAR0 gesendet' } },
};
const languages = [
  { name: 'English', code: 'en' },
  { name: 'Deutsch', code: 'de' },
  { name: 'Français', code: 'fr' },
  { name: 'Español', code: 'es' },
  { name: 'Português (Brasil)', code: 'pt-BR' },
];

function setNavigatorLanguages(list) {
  Object.defineProperty(globalThis, 'navigator', { value: { languages: list }, configurable: true, writable: true });
}
after(() => delete globalThis.navigator);

describe('Locale.get', () => {
  const cases = [
    ['a key in the active table', 'de', 'file.open', 'Öffnen'],
    ['the text is cut at the first "::"', 'de', 'file.save', 'Speichern'],
    ['English fills in for a key the active table lacks', 'de', 'only.english', 'Only in English'],
    ['a missing key is shown as itself', 'de', 'no.such.key', 'no.such.key'],
    ['a key naming a group is not a text', 'en', 'dialogs.group', 'dialogs.group'],
    ['a literal label without dots', 'en', 'Save ...', 'Save ...'],
    ['a template fills VAR0 from the active table', 'de', ['dialogs.sent', 'Printer 1'], 'An Printer 1 gesendet'],
    ['VAR0 and VAR1 take the following elements in order', 'en', ['dialogs.size', '12.5', '7'], '12.5 × 7 mm'],
    ['only the first occurrence of each placeholder is filled', 'en', ['dialogs.twice', 'A'], 'A and VAR0'],
    ['template elements are keys themselves', 'en', ['VAR0/VAR1', 'file.open', 'file.recent'], 'Open/Open Recent'],
    ['a literal head is resolved as itself', 'en', ['VAR0 90° ↻', 'file.open'], 'Open 90° ↻'],
    ['a head that is no text gives ""', 'en', [42, 'file.open'], ''],
    ['an empty template gives ""', 'en', [], ''],
    ['"$" in a value is kept as written', 'en', ['dialogs.sent', 'a$&b $1'], 'Sent to a$&b $1'],
    ['numbers fill placeholders as their text', 'en', ['dialogs.size', 3, 4], '3 × 4 mm'],
    ['a value that is no text or key is not shown', 'en', null, ''],
  ];
  for (const [name, code, input, expected] of cases) {
    test(name, () => {
      Locale.init({ languages, tables }, code);
      assert.equal(Locale.get(input), expected);
    });
  }
});

describe('the language list', () => {
  test('the current code falls back to "en" when the index names no language', () => {
    Locale.init({ languages, tables }, 'de');
    assert.equal(Locale.getCurrentLanguageCode(), 'de');
    Locale.init({ languages: [], tables }, 'de');
    assert.equal(Locale.getCurrentLanguageCode(), 'en');
    Locale.init({ languages, tables }, 'xx');
    assert.equal(Locale.getCurrentLanguageCode(), 'en');
  });

  test('findLanguageIndex finds a code or answers -1', () => {
    Locale.init({ languages, tables });
    assert.equal(Locale.findLanguageIndex('fr'), 2);
    assert.equal(Locale.findLanguageIndex('FR'), -1);
    assert.equal(Locale.findLanguageIndex('xx'), -1);
  });

  const sortCases = [
    ['no preferences: English, then by code', [], ['en', 'de', 'es', 'fr', 'pt-BR']],
    ['preferred codes come after English, by code', ['fr', 'es'], ['en', 'es', 'fr', 'de', 'pt-BR']],
    ['a regional tag prefers its language', ['de-AT'], ['en', 'de', 'es', 'fr', 'pt-BR']],
    ['a full tag matches a regional table in any case', ['PT-br', 'en-US'], ['en', 'pt-BR', 'de', 'es', 'fr']],
    ['English stays first even when not preferred', ['fr'], ['en', 'fr', 'de', 'es', 'pt-BR']],
  ];
  for (const [name, preferred, order] of sortCases) {
    test(`getSortedLanguages: ${name}`, () => {
      setNavigatorLanguages(preferred);
      Locale.init({ languages, tables });
      const sorted = Locale.getSortedLanguages();
      assert.deepEqual(sorted.map((l) => l.code), order);
      sorted[0].name = 'changed';
      assert.equal(Locale.getLanguages()[0].name, 'English', 'the answer is a copy');
    });
  }

  test('getSortedLanguages works without a navigator', () => {
    delete globalThis.navigator;
    Locale.init({ languages, tables });
    assert.deepEqual(Locale.getSortedLanguages().map((l) => l.code), ['en', 'de', 'es', 'fr', 'pt-BR']);
  });

  test('setLanguage loads a missing table once and keeps the old language when loading fails', async () => {
    Locale.init({ languages, tables: { en: tables.en } }, 'en');
    const asked = [];
    const fetchTable = async (code) => {
      asked.push(code);
      if (code === 'es') throw new Error('offline');
      return { file: { open: 'Ouvrir' } };
    };
    assert.equal(await Locale.setLanguage(2, fetchTable), true);
    assert.equal(Locale.get('file.open'), 'Ouvrir');
    assert.equal(await Locale.setLanguage(2, fetchTable), true);
    assert.deepEqual(asked, ['fr']);
    const warn = console.warn;
    console.warn = () => {};
    try {
      assert.equal(await Locale.setLanguage(3, fetchTable), false);
    } finally {
      console.warn = warn;
    }
    assert.equal(Locale.getCurrentLanguageCode(), 'fr');
    assert.equal(await Locale.setLanguage(99, fetchTable), false);
  });
});

describe('the shipped string tables', () => {
  const shipped = JSON.parse(fs.readFileSync(path.join(localeDir, 'languages.json'), 'utf8'));
  const english = JSON.parse(fs.readFileSync(path.join(localeDir, 'en.json'), 'utf8'));

  test('every listed language has a table of its own, and English is listed', () => {
    assert.ok(shipped.some((l) => l.code === 'en'));
    for (const { code, name } of shipped) {
      assert.equal(typeof name, 'string');
      const table = JSON.parse(fs.readFileSync(path.join(localeDir, `${code}.json`), 'utf8'));
      assert.equal(typeof table, 'object', code);
    }
  });

  // Every locale key the front end's own modules name resolves to English text.
  test('English holds every key the interface shows', () => {
    Locale.init({ languages: shipped, tables: { en: english } }, 'en');
    const files = fs.readdirSync(path.join(root, 'src'), { recursive: true })
      .filter((f) => f.endsWith('.js') && !f.startsWith('wasm'));
    const keys = new Set();
    const patterns = [/\bt\(\s*\[?\s*'([a-z][\w]*(?:\.\w+)+)'/g, /'((?:panels|properties|colour|view|file|clipboard)\.\w+)'/g];
    for (const f of files) {
      const text = fs.readFileSync(path.join(root, 'src', f), 'utf8');
      for (const re of patterns) for (const m of text.matchAll(re)) keys.add(m[1]);
    }
    assert.ok(keys.size > 20, `found ${keys.size} keys`);
    const missing = [...keys].filter((k) => Locale.get(k) === k);
    assert.deepEqual(missing, []);
  });
});
