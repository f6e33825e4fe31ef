import assert from 'node:assert/strict';
import fs from 'node:fs';
import { afterEach, describe, test } from 'node:test';
import { Locale } from '../../src/core/i18n/locale.js';
import { listPrinters, nativeWriteFile, submitPrintJob } from '../../src/core/native-host.js';
import { UiCommand } from '../../src/core/ui-command.js';
import { uiCommandHandlers } from '../../src/ui/shell/app-extensions.js';
import '../../src/ui/shell/shell-commands.js';

// A host bridge that records every invocation and answers from a table.
function fakeHost(answers = {}) {
  const calls = [];
  globalThis.window = {
    __QUILLAVENT__: {
      core: {
        invoke: async (command, args, options) => {
          calls.push({ command, args, options });
          const answer = answers[command];
          if (answer instanceof Error) throw answer.message;
          return typeof answer === 'function' ? answer(args) : answer ?? null;
        },
      },
    },
  };
  return calls;
}
afterEach(() => delete globalThis.window);

describe('host calls', () => {
  test('nativeWriteFile sends the bytes as the body and the path percent-encoded in its header', async () => {
    const calls = fakeHost();
    const bytes = new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4);
    await nativeWriteFile('/tmp/a b/ü+%.png', bytes);
    assert.equal(calls[0].command, 'save_file');
    assert.deepEqual([...calls[0].args], [1, 2, 3]);
    assert.deepEqual(calls[0].options.headers, { 'X-Quillavent-Path': '%2Ftmp%2Fa%20b%2F%C3%BC%2B%25.png' });
  });

  test('nativeWriteFile rejects with the host\u2019s error text', async () => {
    fakeHost({ save_file: new Error('No such file or directory (os error 2)') });
    await assert.rejects(nativeWriteFile('/missing/x', [1]), (e) => e === 'No such file or directory (os error 2)');
  });

  test('without the host, printers are an empty list with a warning, asked of nobody', async () => {
    globalThis.window = {};
    assert.deepEqual(await listPrinters(), { printers: [], warning: 'the print service is unavailable' });
    globalThis.window = { __QUILLAVENT__: { core: {} } };
    assert.deepEqual((await listPrinters()).printers, []);
  });

  test('submitPrintJob sends the page as the body and the options as percent-encoded JSON', async () => {
    const calls = fakeHost({ submit_print_job: 'job-7' });
    const options = { printerId: 'Büro & Co', copies: 2 };
    assert.equal(await submitPrintJob([37, 80, 68, 70], options), 'job-7');
    const { args, options: o } = calls[0];
    assert.ok(args instanceof Uint8Array);
    assert.deepEqual([...args], [37, 80, 68, 70]);
    assert.deepEqual(JSON.parse(decodeURIComponent(o.headers['X-Quillavent-Print'])), options);
    assert.doesNotMatch(o.headers['X-Quillavent-Print'], /[ &{}"]/);
    const buffer = new Uint8Array([1, 2]).buffer;
    await submitPrintJob(buffer, {});
    assert.deepEqual([...calls[1].args], [1, 2]);
  });
});

describe('exitApplication', () => {
  const english = JSON.parse(fs.readFileSync(new URL('../../src/core/i18n/locales/en.json', import.meta.url), 'utf8'));
  Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: english } });
  const exit = (app) => uiCommandHandlers.get(UiCommand.exitApplication)(app);

  test('asks about each modified document, then exits', async () => {
    const calls = fakeHost({ confirm_dialog: true });
    await exit({ documents: [{ name: 'a.psd', modified: true }, { name: 'b.png', modified: false }, { name: '', modified: true }, { name: 'file.open', modified: true }] });
    assert.deepEqual(calls.map((c) => c.command), ['confirm_dialog', 'confirm_dialog', 'confirm_dialog', 'quillavent_exit_app']);
    assert.equal(calls[0].args.title, 'Quillavent');
    assert.equal(calls[0].args.message, '“a.psd” has unsaved changes. Quit anyway?');
    assert.match(calls[1].args.message, /^“Untitled”/);
    assert.match(calls[2].args.message, /^“file\.open”/, 'a name is never looked up as a key');
  });

  test('a no keeps the editor open and asks nothing further', async () => {
    const calls = fakeHost({ confirm_dialog: false });
    await exit({ documents: [{ name: 'a.psd', modified: true }, { name: 'c.psd', modified: true }] });
    assert.deepEqual(calls.map((c) => c.command), ['confirm_dialog']);
  });

  test('with nothing modified it exits at once', async () => {
    const calls = fakeHost();
    await exit({ documents: [] });
    assert.deepEqual(calls.map((c) => c.command), ['quillavent_exit_app']);
  });
});
