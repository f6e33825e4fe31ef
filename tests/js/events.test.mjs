import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { AppEvent, EventEmitter, EventType } from '../../src/core/events.js';
import { BaseWidget } from '../../src/ui/widgets/base-widget.js';

describe('AppEvent and EventType', () => {
  test('a new event starts with no target, no channel and not from a dialog', () => {
    const e = new AppEvent(EventType.uiDispatch, true);
    assert.deepEqual(
      { type: e.type, target: e.target, currentTarget: e.currentTarget, bubbles: e.bubbles, routingChannel: e.routingChannel, fromDialog: e.fromDialog },
      { type: 'uiDispatch', target: null, currentTarget: null, bubbles: true, routingChannel: null, fromDialog: false },
    );
    assert.equal(new AppEvent('click').bubbles, false);
  });

  test('the seven kinds are named for themselves', () => {
    assert.deepEqual(Object.entries(EventType).filter(([k, v]) => k !== v), []);
    assert.equal(Object.keys(EventType).length, 7);
    assert.ok(Object.isFrozen(EventType));
  });
});

describe('EventEmitter', () => {
  test('calls listeners of the type in registration order with their context', () => {
    const em = new EventEmitter();
    const seen = [];
    const ctx = { name: 'ctx' };
    em.on('a', function () { seen.push(['first', this]); }, ctx);
    em.on('b', () => seen.push(['other type']));
    em.on('a', () => seen.push(['second']));
    em.dispatch(new AppEvent('a'));
    assert.deepEqual(seen, [['first', ctx], ['second']]);
  });

  test('dispatches over a snapshot: changes made by a listener apply from the next dispatch', () => {
    const em = new EventEmitter();
    const seen = [];
    const late = () => seen.push('late');
    const removed = () => seen.push('removed');
    em.on('a', () => {
      seen.push('first');
      em.on('a', late);
      em.off('a', removed);
    });
    em.on('a', removed);
    em.dispatch(new AppEvent('a'));
    assert.deepEqual(seen, ['first', 'removed']);
    seen.length = 0;
    em.dispatch(new AppEvent('a'));
    assert.deepEqual(seen, ['first', 'late']);
  });

  test('off removes only the listener with the same function and context', () => {
    const em = new EventEmitter();
    const seen = [];
    const fn = function () { seen.push(this.n); };
    const one = { n: 1 };
    const two = { n: 2 };
    em.on('a', fn, one).on('a', fn, two);
    em.off('a', fn, two);
    em.dispatch(new AppEvent('a'));
    assert.deepEqual(seen, [1]);
    assert.throws(() => em.on('a', null), TypeError);
  });
});

describe('BaseWidget bubbling', () => {
  function tree() {
    const root = new BaseWidget();
    const mid = new BaseWidget();
    const leaf = new BaseWidget();
    mid.parent = root;
    leaf.parent = mid;
    const seen = [];
    for (const [name, w] of [['root', root], ['mid', mid], ['leaf', leaf]]) {
      w.on('x', (e) => seen.push([name, e.target === leaf, e.currentTarget === w]));
    }
    return { root, mid, leaf, seen };
  }

  test('a bubbling event reaches each widget up the parent chain, its target kept', () => {
    const { leaf, seen } = tree();
    leaf.dispatch(new AppEvent('x', true));
    assert.deepEqual(seen, [['leaf', true, true], ['mid', true, true], ['root', true, true]]);
  });

  test('an event that does not bubble stays with its widget', () => {
    const { leaf, seen } = tree();
    leaf.dispatch(new AppEvent('x', false));
    assert.deepEqual(seen, [['leaf', true, true]]);
  });

  test('a widget without a parent ends the walk', () => {
    const lone = new BaseWidget();
    const e = new AppEvent('x', true);
    lone.dispatch(e);
    assert.equal(e.target, lone);
  });
});
