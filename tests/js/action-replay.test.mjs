// Replaying recorded actions: the player's handling of each step kind, target
// references, the recorder behind the menu rows' grouped actions, playing an
// action of appData through the table of recordable actions, and the Actions
// panel's edits of the set, action and step tree.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { AppEvent, EventType } from '../../src/core/events.js';
import { Locale } from '../../src/core/i18n/locale.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { ActionParser } from '../../src/features/scripting/action-file.js';
import { ActionDescUtil, MAX_PLAY_DEPTH, PlayStatus } from '../../src/features/scripting/action-desc.js';
import { createAppData } from '../../src/ui/config/app-data.js';
import { deleteRecord, locate, moveRecord } from '../../src/ui/panels/actions-panel.js';
import { playAction } from '../../src/ui/shell/action-replay.js';
import { recordableActions, services } from '../../src/ui/shell/app-extensions.js';
import { engineForTests } from './helpers/engine.mjs';
import { englishTable } from './helpers/menus.mjs';

await engineForTests();
Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: englishTable() } });
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const text = (v) => ({ t: 'TEXT', v });
const bool = (v) => ({ t: 'bool', v });
const ref = (action, set) => ({
  t: 'obj ',
  v: [{ t: 'name', v: { classID: 'Actn', name: action } }, ...(set ? [{ t: 'name', v: { classID: 'ASet', name: set } }] : [])],
});
const step = (uf, fields = {}) => ({ expanded: false, enabled: true, dialogOptionsEnabled: false, dialogOptions: 0, uf, eventClassName: uf, ...fields });
const desc = (classID, fields = {}) => ({ classID, ...fields });
const action = (name, children) => ({ index: 0, shift: false, commandKeyEnabled: false, color: 0, name, expanded: false, children });

// A player that performs the ufs in `performs` and records what happened.
function recordingPlayer({ performs = ['make', 'fill', 'move'], sets = [], conditions = {}, continueAnswer = false } = {}) {
  const log = { performed: [], notices: [], asked: [] };
  const player = {
    perform(uf, descriptor) {
      if (uf === 'throws') throw new Error('the layer is locked');
      if (!performs.includes(uf)) return false;
      log.performed.push(descriptor?.tag ? `${uf}:${descriptor.tag.v}` : uf);
      return true;
    },
    findAction({ action: name, set: setName }, current) {
      for (const set of setName ? sets.filter((s) => s.name === setName) : [current, ...sets]) {
        const found = set?.children.find((a) => a.name === name);
        if (found) return { action: found, set };
      }
      return null;
    },
    testCondition: (name) => (name in conditions ? conditions[name] : null),
    async askToContinue(message) {
      log.asked.push(message);
      return continueAnswer;
    },
    notify: (t) => log.notices.push(t),
  };
  return { player, log };
}

describe('ActionDescUtil.buildTargetRef', () => {
  test('the class itself, or its targeted object', () => {
    assert.deepEqual(ActionDescUtil.buildTargetRef('Dcmn'), { t: 'obj ', v: [{ t: 'Clss', v: { classID: 'Dcmn' } }] });
    assert.deepEqual(ActionDescUtil.buildTargetRef('Lyr', true), {
      t: 'obj ',
      v: [{ t: 'Enmr', v: { classID: 'Lyr', typeID: 'Ordn', enum: 'Trgt' } }],
    });
    // A new object each time, so callers may change theirs.
    assert.notEqual(ActionDescUtil.buildTargetRef('Lyr', true), ActionDescUtil.buildTargetRef('Lyr', true));
  });
});

describe('playActionSetSteps', () => {
  const tagged = (uf, tag, fields) => step(uf, { actionDescriptor: desc('null', { tag: text(tag) }), ...fields });
  const cases = [
    {
      name: 'performs the steps in order and skips the disabled ones',
      steps: [tagged('make', 'a'), tagged('fill', 'b', { enabled: false }), tagged('move', 'c')],
      status: PlayStatus.DONE,
      performed: ['make:a', 'move:c'],
    },
    {
      name: 'a step nothing performs is named once, in one notice at the end, and playing goes on',
      steps: [step('crop', { eventClassName: 'Crop' }), tagged('make', 'a'), step('crop', { eventClassName: 'Crop' }), step('trim', { eventClassName: 'Trim' })],
      status: PlayStatus.DONE,
      performed: ['make:a'],
      notices: ['Not performed in this editor: Crop, Trim'],
      notPerformed: ['Crop', 'Trim'],
    },
    {
      name: 'a step nothing performs that waits for the user stops the play',
      steps: [step('crop', { eventClassName: 'Crop', dialogOptionsEnabled: true }), tagged('make', 'a')],
      status: PlayStatus.STOPPED,
      performed: [],
      notices: ['Not performed in this editor: Crop'],
    },
    {
      name: '"stop" shows its message and ends the play',
      steps: [tagged('make', 'a'), step('stop', { actionDescriptor: desc('Stop', { Msge: text('Check the layer') }) }), tagged('move', 'b')],
      status: PlayStatus.STOPPED,
      performed: ['make:a'],
      notices: ['Check the layer'],
    },
    {
      name: '"stop" that allows going on asks, and goes on on yes',
      continueAnswer: true,
      steps: [step('stop', { actionDescriptor: desc('Stop', { Msge: text('Ready?'), Cntn: bool(true) }) }), tagged('move', 'b')],
      status: PlayStatus.DONE,
      performed: ['move:b'],
      asked: ['Ready?'],
    },
    {
      name: '"stop" that allows going on ends the play on no',
      steps: [step('stop', { actionDescriptor: desc('Stop', { Msge: text('Ready?'), Cntn: bool(true) }) }), tagged('move', 'b')],
      status: PlayStatus.STOPPED,
      performed: [],
      asked: ['Ready?'],
    },
    {
      name: '"play" plays the named action in place, nested plays included, then goes on',
      sets: [{ name: 'Tools', children: [action('Inner', [tagged('fill', 'inner'), step('play', { actionDescriptor: desc('Ply ', { null: ref('Deep') }) })]), action('Deep', [tagged('move', 'deep')])] }],
      steps: [tagged('make', 'a'), step('play', { actionDescriptor: desc('Ply ', { null: ref('Inner', 'Tools') }) }), tagged('make', 'b')],
      status: PlayStatus.DONE,
      performed: ['make:a', 'fill:inner', 'move:deep', 'make:b'],
    },
    {
      name: 'a "stop" inside a played action stops the whole play',
      sets: [{ name: 'Tools', children: [action('Inner', [step('stop', { actionDescriptor: desc('Stop', {}) })])] }],
      steps: [step('play', { actionDescriptor: desc('Ply ', { null: ref('Inner', 'Tools') }) }), tagged('make', 'after')],
      status: PlayStatus.STOPPED,
      performed: [],
    },
    {
      name: '"play" of an action that is not there fails with its name',
      steps: [step('play', { actionDescriptor: desc('Ply ', { null: ref('Gone', 'Tools') }) }), tagged('make', 'after')],
      status: PlayStatus.FAILED,
      performed: [],
      notices: ['The action “Gone” is not in the Actions panel.'],
    },
    {
      name: '"play" of an action already playing is refused, not looped',
      sets: [{ name: 'Tools', children: [action('Again', [tagged('make', 'once'), step('play', { actionDescriptor: desc('Ply ', { null: ref('Again', 'Tools') }) })])] }],
      steps: [step('play', { actionDescriptor: desc('Ply ', { null: ref('Again', 'Tools') }) })],
      status: PlayStatus.FAILED,
      performed: ['make:once'],
      notices: ['The action “Again” plays itself; playing stopped.'],
    },
    {
      name: '"conditional" plays the branch its condition picks',
      conditions: { hasSelection: false },
      sets: [{ name: 'Tools', children: [action('Yes', [tagged('make', 'yes')]), action('No', [tagged('make', 'no')])] }],
      steps: [step('conditional', { actionDescriptor: desc('conditional', { condition: { t: 'enum', v: { conditionType: 'hasSelection' } }, ifTrue: ref('Yes', 'Tools'), ifFalse: text('No') }) })],
      set: 'Tools',
      status: PlayStatus.DONE,
      performed: ['make:no'],
    },
    {
      name: '"conditional" without a branch for the outcome goes on',
      conditions: { hasSelection: true },
      steps: [step('conditional', { actionDescriptor: desc('conditional', { condition: { t: 'enum', v: { conditionType: 'hasSelection' } }, ifFalse: text('No') }) }), tagged('move', 'm')],
      status: PlayStatus.DONE,
      performed: ['move:m'],
    },
    {
      name: 'a condition the editor cannot test counts as a step nothing performs',
      steps: [step('conditional', { eventClassName: 'Conditional', actionDescriptor: desc('conditional', { condition: { t: 'enum', v: { conditionType: 'isArtboard' } } }) }), tagged('move', 'm')],
      status: PlayStatus.DONE,
      performed: ['move:m'],
      notices: ['Not performed in this editor: Conditional (isArtboard)'],
    },
    {
      name: 'a step whose descriptor is malformed is not handed on, and the play ends there',
      steps: [tagged('make', 'a'), step('fill', { eventClassName: 'Fill', actionDescriptor: { classID: 'null', Usng: 'black' } }), tagged('move', 'b')],
      status: PlayStatus.FAILED,
      performed: ['make:a'],
      notices: ['The step “Fill” cannot be played: its record is malformed.'],
    },
    {
      name: 'a step with no event, or no record at all, is malformed',
      steps: [null, tagged('make', 'a')],
      status: PlayStatus.FAILED,
      performed: [],
      notices: ['The step “?” cannot be played: its record is malformed.'],
    },
    {
      name: 'a performer that fails ends the play with its reason',
      steps: [step('throws', { eventClassName: 'Fill' }), tagged('make', 'a')],
      status: PlayStatus.FAILED,
      performed: [],
      notices: ['The step “Fill” failed: the layer is locked'],
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { player, log } = recordingPlayer(c);
      const set = c.sets?.find((s) => s.name === c.set) ?? null;
      const result = await ActionDescUtil.playActionSetSteps(c.steps, player, { set });
      assert.equal(result.status, c.status);
      assert.deepEqual(log.performed, c.performed);
      assert.deepEqual(log.notices, c.notices ?? []);
      assert.deepEqual(log.asked, c.asked ?? []);
      assert.equal(result.performed, c.performed.length);
      if (c.notPerformed) assert.deepEqual(result.notPerformed, c.notPerformed);
    });
  }

  test('plays nested past any depth a loop of distinct names could reach, then refuses', async () => {
    const names = Array.from({ length: MAX_PLAY_DEPTH + 2 }, (_, i) => `A${i}`);
    const set = { name: 'Deep', children: names.map((n, i) => action(n, [step('play', { actionDescriptor: desc('Ply ', { null: ref(names[i + 1] ?? 'A0') }) })])) };
    const { player, log } = recordingPlayer({ sets: [set] });
    const result = await ActionDescUtil.playActionSetSteps(set.children[0].children, player, { action: set.children[0], set });
    assert.equal(result.status, PlayStatus.FAILED);
    assert.equal(log.notices.length, 1);
    assert.match(log.notices[0], /plays itself/);
  });
});

describe('the recorder and the player of the editor', () => {
  let toasts;
  let warned;
  const realWarn = console.warn;
  beforeEach(() => {
    toasts = [];
    warned = [];
    setToastPresenter((message) => toasts.push(message));
    console.warn = (...a) => warned.push(a.join(' '));
  });
  afterEach(() => {
    setToastPresenter(null);
    console.warn = realWarn;
    recordableActions.clear();
  });

  const fakeApp = () => {
    const app = {
      appData: createAppData(),
      unhandled: [],
      getCurrentDoc: () => null,
      held: false,
      documentsHeld: () => app.held,
      logUnhandled: (type, kind) => app.unhandled.push(`${type} ${kind}`),
    };
    return app;
  };

  test('a dialog that opens on the document while an action plays stops it before its next step', async () => {
    const app = fakeApp();
    app.appData.actionSets.push({ name: 'Set', children: [action('Two', [step('make', { eventClassName: 'First' }), step('make', { eventClassName: 'Second' })])] });
    let made = 0;
    recordableActions.set('make', () => {
      made++;
      app.held = true;
    });
    const result = await playAction(app, 0, 0);
    assert.equal(result.status, PlayStatus.FAILED);
    assert.equal(made, 1);
    assert.deepEqual(toasts, ['The step “Second” failed: Finish the current action first']);
  });

  test('a grouped action from a menu row is performed through the recordable actions; one nothing performs is logged', () => {
    const app = fakeApp();
    const seen = [];
    recordableActions.set('set', (a, descriptor, event) => seen.push([a, descriptor.classID, event.type]));
    recordableActions.set('trim', () => false);
    for (const uf of ['set', 'trim', 'crop']) {
      const evt = new AppEvent(EventType.historyGrouped, true);
      evt.data = { uf, actionDescriptor: { classID: uf === 'set' ? 'setd' : 'null' } };
      services.actionRecorder.handle(app, evt);
    }
    assert.deepEqual(seen, [[app, 'setd', EventType.historyGrouped]]);
    assert.deepEqual(app.unhandled, ['historyGrouped trim', 'historyGrouped crop']);
  });

  test('playing an action of appData dispatches each step to its performer with its descriptor', async () => {
    const app = fakeApp();
    const [set] = ActionParser.parse(fs.readFileSync(path.join(root, 'tests/data/presets/actions-bjango.atn')));
    app.appData.actionSets.push(set);
    const index = set.children.findIndex((a) => a.name === 'Trim Transparent');
    const seen = [];
    recordableActions.set('trim', (a, descriptor, event) => {
      seen.push([descriptor.trimBasedOn.v, event.data.uf, event.data.skipActionRecording]);
    });
    const result = await playAction(app, 0, index);
    assert.equal(result.status, PlayStatus.DONE);
    assert.deepEqual(seen, [[{ trimBasedOn: 'Trns' }, 'trim', true]]);
    assert.deepEqual(toasts, []);
  });

  test('a conditional asks the open document, and a "play" finds its action in another set', async () => {
    const app = fakeApp();
    const condition = (name) => ({ t: 'enum', v: { conditionType: name } });
    app.appData.actionSets.push(
      { name: 'Main', children: [action('Go', [step('conditional', { actionDescriptor: desc('conditional', { condition: condition('documentIsLandscape'), ifTrue: ref('Wide', 'Shapes'), ifFalse: ref('Tall', 'Shapes') }) })])] },
      { name: 'Shapes', children: [action('Wide', [step('make', { actionDescriptor: desc('null', { tag: text('wide') }) })]), action('Tall', [step('make', { actionDescriptor: desc('null', { tag: text('tall') }) })])] },
    );
    const made = [];
    recordableActions.set('make', (a, descriptor) => made.push(descriptor.tag.v));
    for (const [doc, expected] of [[{ width: 40, height: 20 }, ['wide']], [{ width: 20, height: 40 }, ['tall']], [null, ['tall']]]) {
      made.length = 0;
      app.getCurrentDoc = () => doc;
      assert.equal((await playAction(app, 0, 0)).status, PlayStatus.DONE);
      assert.deepEqual(made, expected, JSON.stringify(doc));
    }
  });

  test('an action of the real file whose steps nothing performs plays through with one notice', async () => {
    const app = fakeApp();
    app.appData.actionSets.push(...ActionParser.parse(fs.readFileSync(path.join(root, 'tests/data/presets/actions-bjango.atn'))));
    const index = app.appData.actionSets[0].children.findIndex((a) => a.name === 'Create White Background');
    const result = await playAction(app, 0, index);
    assert.equal(result.status, PlayStatus.DONE);
    assert.deepEqual(toasts, [`Not performed in this editor: ${result.notPerformed.join(', ')}`]);
    assert.ok(result.notPerformed.length > 0);
    assert.equal(await playAction(app, 0, 999), null);
  });
});

describe('editing the action tree', () => {
  const sets = () => [
    { name: 'S0', children: [action('A', [step('make'), step('fill'), step('move')]), action('B', [])] },
    { name: 'S1', children: [] },
  ];
  const names = (list) => list.map((r) => r.name ?? r.uf);

  test('moving within the parent list, refused at its ends', () => {
    const cases = [
      [[0, 0, 1], -1, [0, 0, 0], ['fill', 'make', 'move']],
      [[0, 0, 1], 1, [0, 0, 2], ['make', 'move', 'fill']],
      [[0, 0, 0], -1, [0, 0, 0], ['make', 'fill', 'move']],
      [[0, 0, 2], 1, [0, 0, 2], ['make', 'fill', 'move']],
      [[1], -1, [0], ['S1', 'S0']],
      [[0, 1], -1, [0, 0], ['B', 'A']],
    ];
    for (const [from, by, to, order] of cases) {
      const tree = sets();
      assert.deepEqual(moveRecord(tree, from, by), to, `${from} by ${by}`);
      assert.deepEqual(names(locate(tree, to).list), order, `${from} by ${by}`);
    }
  });

  test('deleting selects the next row, else the previous, else the parent', () => {
    const cases = [
      [[0, 0, 1], [0, 0, 1], ['make', 'move']],
      [[0, 0, 2], [0, 0, 1], ['make', 'fill']],
      [[1], [0], ['S0']],
    ];
    for (const [at, next, left] of cases) {
      const tree = sets();
      assert.deepEqual(deleteRecord(tree, at), next, String(at));
      assert.deepEqual(names(locate(tree, at).list), left, String(at));
    }
    const single = [{ name: 'S', children: [action('Only', [step('make')])] }];
    assert.deepEqual(deleteRecord(single, [0, 0, 0]), [0, 0]);
    assert.equal(deleteRecord(single, [0, 5]), null);
  });
});
