import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { Locale } from '../../src/core/i18n/locale.js';
import { copiesFromField, listingWarningText, readNumberField } from '../../src/ui/dialogs/print-dialog.js';
import { englishTable } from './helpers/menus.mjs';

describe('the print dialog\u2019s number fields', () => {
  const reads = [
    ['12abc', 12],
    ['1e1', 10],
    ['  7.25 mm', 7.25],
    ['-3', -3],
    ['.5', 0.5],
    ['5.', 5],
    ['1e', 1],
    ['+4', 4],
    ['', 'fallback'],
    ['   ', 'fallback'],
    ['abc', 'fallback'],
    ['mm 5', 'fallback'],
    ['1e999', 'fallback'],
  ];
  for (const [text, expected] of reads) {
    test(`"${text}" reads ${expected}`, () => assert.equal(readNumberField(text, 'fallback'), expected));
  }

  const copies = [
    ['0', 1],
    ['-3', 1],
    ['abc', 1],
    ['', 1],
    ['2.6', 3],
    ['2.5', 3],
    ['2.4', 2],
    ['12 copies', 12],
  ];
  for (const [text, expected] of copies) test(`copies "${text}" sends ${expected}`, () => assert.equal(copiesFromField(text), expected));
});

describe('the print dialog\u2019s status line', () => {
  before(() => Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } }, 'en'));
  // The host's listing warnings, as the user reads them.
  const warnings = [
    ['could not reach the print service: Failed to get destinations from CUPS server',
      'The print service could not be reached. It said: Failed to get destinations from CUPS server'],
    ['no printers are set up on this system', 'No printers are set up on this system.'],
    ['the print service is unavailable', 'The printers could not be listed: the print service is unavailable'],
  ];
  for (const [warning, shown] of warnings) test(`"${warning}"`, () => assert.equal(listingWarningText(warning), shown));
});
