import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { formatShortcut, KeyboardHandler as K } from '../../src/core/keyboard-handler.js';

describe('formatShortcut', () => {
  const cases = [
    ['three keys off macOS', [K.Alt, K.Ctrl, K.KeyN], 'Linux x86_64', 'Alt+Ctrl + N'],
    ['two keys off macOS', [K.Ctrl, K.KeyO], 'Win32', 'Ctrl + O'],
    ['one key shows its label alone', [K.KeyQ], 'Linux x86_64', 'Q'],
    ['four keys off macOS', [K.Alt, K.Shift, K.Ctrl, K.KeyS], 'Linux', 'Alt+Shift+Ctrl + S'],
    ['symbol keys', [K.Ctrl, K.Plus], 'Linux', 'Ctrl + +'],
    ['digits and punctuation', [K.Ctrl, K.Digit0], 'Linux', 'Ctrl + 0'],
    ['macOS uses the mac labels, all joined with blanks', [K.Alt, K.Ctrl, K.KeyN], 'MacIntel', '⌥ + ⌘ + N'],
    ['"mac" in any case counts', [K.Shift, K.Ctrl, K.KeyZ], 'macppc', '⇧ + ⌘ + Z'],
    ['keys without a mac label keep theirs on macOS', [K.Ctrl, K.BracketLeft], 'MacIntel', '⌘ + ['],
    ['one key on macOS', [K.F5], 'MacIntel', 'F5'],
    ['a string is shown as written', 'Shift+F6', 'MacIntel', 'Shift+F6'],
    ['null is no shortcut', null, 'Linux', ''],
    ['an empty list is no shortcut', [], 'Linux', ''],
  ];
  for (const [name, shortcut, platform, expected] of cases) {
    test(name, () => assert.equal(formatShortcut(shortcut, platform), expected));
  }

  test('is offered on the handler too', () => {
    assert.equal(K.formatShortcut([K.Ctrl, K.KeyS], 'Linux'), 'Ctrl + S');
  });
});

describe('the key table', () => {
  test('definitions are shared frozen records with labels and codes', () => {
    assert.equal(K.Ctrl, K.Ctrl);
    assert.ok(Object.isFrozen(K.KeyA));
    assert.deepEqual(
      [K.Ctrl.label, K.Ctrl.macLabel, K.Shift.macLabel, K.Alt.macLabel, K.CtrlOrAlt.label],
      ['Ctrl', '⌘', '⇧', '⌥', 'CtrlOrAlt'],
    );
    assert.deepEqual(
      [K.Plus, K.Minus, K.Digit7, K.KeyZ, K.BracketRight, K.Period, K.Semicolon, K.Quote, K.F6].map((k) => k.label),
      ['+', '-', '7', 'Z', ']', '.', ';', "'", 'F6'],
    );
    assert.ok(K.Digit1.codes.includes('Numpad1'));
  });

  test('tracks held keys by physical code until released or focus is lost', () => {
    const target = new EventTarget();
    const keyboard = new K().attach(target);
    const key = (type, code) => target.dispatchEvent(Object.assign(new Event(type), { code }));
    key('keydown', 'ControlLeft');
    key('keydown', 'KeyS');
    assert.equal(keyboard.isDown(K.Ctrl), true);
    assert.equal(keyboard.isDown(K.KeyS), true);
    assert.equal(keyboard.isDown(K.Shift), false);
    key('keyup', 'KeyS');
    assert.equal(keyboard.isDown(K.KeyS), false);
    assert.equal(keyboard.isDown(K.CtrlOrAlt), true);
    target.dispatchEvent(new Event('blur'));
    assert.deepEqual(keyboard.heldCodes(), []);
    keyboard.detach();
    key('keydown', 'KeyA');
    assert.equal(keyboard.isCodeDown('KeyA'), false);
  });
});
