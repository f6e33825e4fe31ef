// Replaying recorded actions. An action is a list of steps {enabled, uf,
// eventClassName, actionDescriptor?, dialogOptionsEnabled, ...}, the records
// of the action files. The player walks them in order; "conditional", "stop"
// and "play" it handles itself, every other step goes to whatever in the
// editor performs its event, through the caller's player:
//   perform(uf, actionDescriptor, step): false when nothing performs that
//     event, anything else when it was performed (may be a promise; a throw
//     fails the step);
//   findAction({action, set}, currentSet): {action, set} of the action a
//     "play" step or a conditional's branch names, or null;
//   testCondition(name): true or false, or null for a condition it does not know;
//   askToContinue(message): a "stop" that lets the user go on asks; true goes on;
//   notify(text): a notice for the user.
import { fill } from '../../core/i18n/locale.js';
import { buildTargetRef } from '../../document/formats/psd/descriptor-refs.js';

export const PlayerStep = Object.freeze({ CONDITIONAL: 'conditional', STOP: 'stop', PLAY: 'play' });

export const PlayStatus = Object.freeze({ DONE: 'done', STOPPED: 'stopped', FAILED: 'failed' });

// "play" steps that nest deeper than this are taken for a loop.
export const MAX_PLAY_DEPTH = 32;

const CONTINUE = 'continue';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

const textOf = (node) => (node?.t === 'TEXT' && typeof node.v === 'string' ? node.v : null);
const boolOf = (node) => node?.t === 'bool' && node.v === true;
// The value of an enumeration {t: "enum", v: {type: value}}.
const enumOf = (node) => (node?.t === 'enum' && isObject(node.v) ? (Object.values(node.v).find((v) => typeof v === 'string') ?? null) : null);

// What the user knows the step as.
export function stepName(step) {
  const name = isObject(step) ? step.eventClassName || step.uf : null;
  return typeof name === 'string' && name !== '' ? name : '?';
}

// A descriptor the player may hand on: a plain object with a text class id
// whose members are all typed values {t, v}.
export function isWellFormedDescriptor(descriptor) {
  if (descriptor === undefined || descriptor === null) return true;
  if (!isObject(descriptor) || typeof descriptor.classID !== 'string') return false;
  for (const [key, value] of Object.entries(descriptor)) {
    if (key === 'classID' || key === '__name') continue;
    if (!isObject(value) || typeof value.t !== 'string' || !('v' in value)) return false;
  }
  return true;
}

// {action, set} names from a reference {t: "obj ", v: [{t: "name", v: {classID:
// "Actn" | "ASet", name}}]}, or from a plain text naming an action of the
// current set; null when it names no action.
export function readActionReference(node) {
  const plain = textOf(node);
  if (plain) return { action: plain, set: null };
  if (node?.t !== 'obj ' || !Array.isArray(node.v)) return null;
  let action = null;
  let set = null;
  for (const item of node.v) {
    if (item?.t !== 'name' || !isObject(item.v) || typeof item.v.name !== 'string') continue;
    if (item.v.classID === 'Actn') action = item.v.name;
    else if (item.v.classID === 'ASet') set = item.v.name;
  }
  return action ? { action, set } : null;
}

class PlayRun {
  constructor(player) {
    this.player = player;
    this.performed = 0;
    this.notPerformed = new Set();
    this.playing = [];
  }

  notify(text) {
    try {
      this.player.notify?.(text);
    } catch (err) {
      console.warn('Quillavent: an action notice failed', err);
    }
  }

  async steps(steps, set) {
    for (const step of Array.isArray(steps) ? steps : []) {
      if (isObject(step) && step.enabled === false) continue;
      const name = stepName(step);
      if (!isObject(step) || typeof step.uf !== 'string' || step.uf === '' || !isWellFormedDescriptor(step.actionDescriptor)) {
        this.notify(fill('actionPlayer.malformed', name));
        return PlayStatus.FAILED;
      }
      let outcome;
      try {
        outcome = await this.step(step, name, set);
      } catch (err) {
        this.notify(fill('actionPlayer.failed', name, err?.message ?? err));
        return PlayStatus.FAILED;
      }
      if (outcome !== CONTINUE) return outcome;
    }
    return PlayStatus.DONE;
  }

  step(step, name, set) {
    const descriptor = step.actionDescriptor;
    switch (step.uf) {
      case PlayerStep.STOP:
        return this.stop(descriptor);
      case PlayerStep.PLAY:
        return this.play(readActionReference(descriptor?.null), set, name);
      case PlayerStep.CONDITIONAL:
        return this.conditional(step, name, set);
      default:
        return this.perform(step, name);
    }
  }

  async perform(step, name) {
    if ((await this.player.perform(step.uf, step.actionDescriptor, step)) !== false) {
      this.performed++;
      return CONTINUE;
    }
    return this.notPerformedStep(step, name);
  }

  // Playing goes on past a step nothing performs, unless the step was set
  // to stop for the user's input, which nothing here can ask for.
  notPerformedStep(step, name) {
    this.notPerformed.add(name);
    return step.dialogOptionsEnabled === true ? PlayStatus.STOPPED : CONTINUE;
  }

  async stop(descriptor) {
    const message = textOf(descriptor?.Msge) ?? '';
    if (boolOf(descriptor?.Cntn)) return (await this.player.askToContinue?.(message)) === true ? CONTINUE : PlayStatus.STOPPED;
    if (message) this.notify(message);
    return PlayStatus.STOPPED;
  }

  async play(reference, set, name) {
    if (!reference) {
      this.notify(fill('actionPlayer.malformed', name));
      return PlayStatus.FAILED;
    }
    const found = this.player.findAction?.(reference, set) ?? null;
    if (!found?.action) {
      this.notify(fill('actionPlayer.missingAction', reference.action));
      return PlayStatus.FAILED;
    }
    if (this.playing.includes(found.action) || this.playing.length >= MAX_PLAY_DEPTH) {
      this.notify(fill('actionPlayer.loop', reference.action));
      return PlayStatus.FAILED;
    }
    this.playing.push(found.action);
    try {
      const status = await this.steps(found.action.children, found.set ?? set);
      return status === PlayStatus.DONE ? CONTINUE : status;
    } finally {
      this.playing.pop();
    }
  }

  // A condition the player cannot test is a step nothing performs.
  async conditional(step, name, set) {
    const descriptor = step.actionDescriptor;
    const condition = enumOf(descriptor?.condition);
    const holds = condition ? this.player.testCondition?.(condition) : null;
    if (holds !== true && holds !== false) return this.notPerformedStep(step, condition ? `${name} (${condition})` : name);
    const branch = descriptor?.[holds ? 'ifTrue' : 'ifFalse'];
    if (branch === undefined) return CONTINUE;
    return this.play(readActionReference(branch), set, name);
  }
}

export const ActionDescUtil = Object.freeze({
  buildTargetRef,

  // Plays the steps in order; `action` (the action they belong to) and `set`
  // (its set) let "play" steps find their targets and refuse loops. Steps
  // nothing performs are named once, in one notice, when playing ends.
  // Answers {status, performed, notPerformed}.
  async playActionSetSteps(steps, player, { action = null, set = null } = {}) {
    const run = new PlayRun(player ?? {});
    if (action) run.playing.push(action);
    const status = await run.steps(steps, set);
    if (run.notPerformed.size > 0) run.notify(fill('actionPlayer.notPerformed', [...run.notPerformed].join(', ')));
    return { status, performed: run.performed, notPerformed: [...run.notPerformed] };
  },
});
