// Menu paths, the events they dispatch, and the host's menu events on the page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { EventType } from '../../src/core/events.js';
import { Locale } from '../../src/core/i18n/locale.js';
import {
  cloneMenuPayload,
  dispatchMenuActionDescriptor,
  dispatchMenuBarActionPath,
  isMenuActionDescriptor,
  resolveMenuBarAction,
} from '../../src/ui/menu/menu-action-dispatch.js';
import { createMenuBarData } from '../../src/ui/menu/menu-bar-data.js';
import { handleMenuActionPayload, installNativeMenuActionBridge } from '../../src/ui/menu/native-menu-bridge.js';
import { engineForTests } from './helpers/engine.mjs';
import { englishTable } from './helpers/menus.mjs';

// Collects what reaches the controller.
function target() {
  const seen = [];
  return { seen, dispatch: (evt) => seen.push(evt) };
}

let data;
before(async () => {
  await engineForTests();
  Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } });
  data = createMenuBarData(() => []);
});

describe('menu paths', () => {
  const cases = [
    ['an empty path', [], null],
    ['a top menu alone', [0], null],
    ['a branch row', [0, 4], null],
    ['past the last top menu', [9, 0], null],
    ['past the last row', [1, 99], null],
    ['through a leaf', [1, 18, 0], null],
    ['a negative index', [1, -1], null],
    ['a text index', [1, '18'], null],
    ['a member name', [0, 'constructor'], null],
    ['Edit > Preferences', [1, 18], { dispatchKind: 'dispatchAppDialogRouter', dialogRouteId: 'preferences' }],
    ['the placeholder of an empty Open Recent', [0, 4, 0], { dispatchKind: 'openRecentFile', filePath: '' }],
    ['Edit > Transform > Again', [1, 14, 0], { actionKind: 'again' }],
  ];
  for (const [name, path, payload] of cases) {
    test(`${name}: ${JSON.stringify(path)}`, () => {
      const action = resolveMenuBarAction(data, path);
      assert.deepEqual(action?.payload ?? null, payload);
      const t = target();
      assert.equal(dispatchMenuBarActionPath(t, data, path), payload !== null);
      assert.equal(t.seen.length, payload !== null ? 1 : 0);
    });
  }

  test('a missing tree or path resolves to nothing', () => {
    assert.equal(resolveMenuBarAction(null, [1, 18]), null);
    assert.equal(resolveMenuBarAction(data, null), null);
    assert.equal(isMenuActionDescriptor({}), false);
    assert.equal(isMenuActionDescriptor(null), false);
  });

  test('every row of every level has its action at the same index', () => {
    const check = (items, actions, where) => {
      assert.equal(items.length, actions.length, where);
      items.forEach((item, i) => {
        const action = actions[i];
        if (item.sub) check(item.sub, action.sub, `${where}/${i}`);
        else assert.ok(action.appEventType, `${where}/${i} ${JSON.stringify(item.name)} has an event type`);
      });
    };
    data.forEach((top, i) => check(top.items, top.menuActions, String(i)));
  });
});

describe('the dispatched event', () => {
  test('carries a copy of the payload without undefined members', () => {
    const stored = { a: 1, b: undefined, c: [1, 'x', null] };
    const t = target();
    dispatchMenuActionDescriptor(t, { appEventType: EventType.uiDispatch, payload: stored });
    const [evt] = t.seen;
    assert.deepEqual(evt.data, { a: 1, c: [1, 'x', null] });
    assert.notEqual(evt.data, stored);
    evt.data.c.push('changed');
    assert.deepEqual(stored.c, [1, 'x', null], 'the stored tree is untouched');
    assert.equal(evt.bubbles, true);
    assert.equal(evt.type, EventType.uiDispatch);
  });

  const routed = [
    ['a channel', { documentModelType: 'EVENT_HISTORY' }, 'EVENT_HISTORY'],
    ['a null channel', { documentModelType: null }, null],
    ['no channel', {}, null],
  ];
  for (const [name, fields, channel] of routed) {
    test(`${name} gives routing channel ${channel}; no payload gives data null`, () => {
      const t = target();
      dispatchMenuActionDescriptor(t, { appEventType: EventType.documentAction, ...fields });
      assert.equal(t.seen[0].routingChannel, channel);
      assert.equal(t.seen[0].data, null);
    });
  }

  test('cloneMenuPayload leaves undefined undefined', () => {
    assert.equal(cloneMenuPayload(undefined), undefined);
    assert.deepEqual(cloneMenuPayload({ x: [1, { y: 2 }] }), { x: [1, { y: 2 }] });
  });
});

describe('the host menu events', () => {
  const cases = [
    ['a path', { path: [1, 18] }, [{ dispatchKind: 'dispatchAppDialogRouter', dialogRouteId: 'preferences' }]],
    ['a descriptor', { action: { appEventType: 'uiDispatch', payload: { dispatchKind: 'openCommandPaletteSearch' } } },
      [{ dispatchKind: 'openCommandPaletteSearch' }]],
    ['a descriptor without an event type', { action: {} }, []],
    ['a path to a top menu', { path: [7] }, []],
    ['a path to nothing', { path: [3, 40, 2] }, []],
    ['no payload', null, []],
    ['a text payload', 'qv/menu/1/18', []],
  ];
  for (const [name, payload, expected] of cases) {
    test(`${name} dispatches ${expected.length ? 'its action' : 'nothing'}`, () => {
      const t = target();
      handleMenuActionPayload(payload, () => data, t);
      assert.deepEqual(t.seen.map((e) => e.data), expected);
    });
  }

  describe('through the host bridge', () => {
    const listeners = new Map();
    const unlistened = [];
    before(() => {
      globalThis.window = {
        __QUILLAVENT__: {
          event: {
            async listen(name, handler) {
              if (name === 'quillavent:chrome') throw new Error('refused');
              listeners.set(name, handler);
              return () => unlistened.push(name);
            },
          },
        },
      };
    });
    after(() => delete globalThis.window);

    test('menu actions and quit requests reach the target; the disposer unlistens', async () => {
      const t = target();
      const dispose = installNativeMenuActionBridge({ getMenuData: () => data, dispatchTarget: t });
      await new Promise((r) => setImmediate(r));
      listeners.get('quillavent:menu-action')({ payload: { path: [0, 11] } });
      listeners.get('quillavent:quit-requested')({ payload: {} });
      assert.deepEqual(t.seen.map((e) => [e.type, e.data]), [
        ['uiDispatch', { dispatchKind: 'exitApplication' }],
        ['uiDispatch', { dispatchKind: 'exitApplication' }],
      ]);
      assert.equal(typeof t._quillaventNativeMenuUnlisten, 'function');
      assert.equal(t._quillaventNativeChromeUnlisten, undefined, 'a refused subscription is dropped');
      dispose();
      assert.deepEqual(unlistened.sort(), ['quillavent:menu-action', 'quillavent:quit-requested']);
      assert.equal(t._quillaventNativeMenuUnlisten, null);
      assert.equal(t._quillaventNativeQuitUnlisten, null);
    });
  });

  test('without the host bridge nothing is subscribed', () => {
    const t = target();
    const dispose = installNativeMenuActionBridge({ getMenuData: () => data, dispatchTarget: t });
    dispose();
    assert.deepEqual(Object.keys(t), ['seen', 'dispatch']);
  });
});
