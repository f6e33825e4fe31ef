// Recordable actions performed and replayed: a historyGrouped event from a
// menu row, and each step of an action the Actions panel plays, go through
// the one table of recordable actions by uf (app-extensions).
import { AppEvent, EventType } from '../../core/events.js';
import { get as t } from '../../core/i18n/locale.js';
import { confirmDialog, hasHostInvoke } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { confirmUser } from '../../core/user-prompts.js';
import { ActionDescUtil } from '../../features/scripting/action-desc.js';
import { provideService, recordableActions } from './app-extensions.js';

export const ACTION_NOTICE_MS = 6000;

// false when nothing performs the uf or its performer declined the
// descriptor; a promise of that when the performer answers one.
export function performRecordableAction(app, uf, actionDescriptor, event) {
  const perform = recordableActions.get(uf);
  if (typeof perform !== 'function') return false;
  const result = perform(app, actionDescriptor, event);
  if (result && typeof result.then === 'function') return result.then((value) => value !== false);
  return result !== false;
}

provideService('actionRecorder', {
  handle(app, event) {
    const { uf, actionDescriptor } = event?.data ?? {};
    const failed = (err) => console.error(`Quillavent: ${uf} failed`, err);
    const settle = (performed) => {
      if (performed === false) app.logUnhandled(EventType.historyGrouped, uf, event);
    };
    try {
      const result = performRecordableAction(app, uf, actionDescriptor, event);
      if (result && typeof result.then === 'function') result.then(settle, failed);
      else settle(result);
    } catch (err) {
      failed(err);
    }
  },
});

// What a conditional step can ask of the editor's state.
export const ACTION_CONDITIONS = Object.freeze({
  documentIsOpen: (doc) => !!doc,
  hasSelection: (doc) => !!doc?.selectionMask,
  documentIsLandscape: (doc) => !!doc && doc.width > doc.height,
  documentIsPortrait: (doc) => !!doc && doc.height > doc.width,
  documentIsSquare: (doc) => !!doc && doc.width === doc.height,
});

// The set named by the reference, else the current one, else any set.
function findAction(app, reference, currentSet) {
  const sets = Array.isArray(app.appData.actionSets) ? app.appData.actionSets : [];
  const named = reference.set != null ? sets.filter((s) => s?.name === reference.set) : [currentSet, ...sets];
  for (const set of named) {
    const action = (Array.isArray(set?.children) ? set.children : []).find((a) => a?.name === reference.action);
    if (action) return { action, set };
  }
  return null;
}

function askToContinue(message) {
  const question = [message, t('actionPlayer.continue')].filter(Boolean).join('\n\n');
  if (!hasHostInvoke()) return Promise.resolve(confirmUser(question));
  return confirmDialog(t('panels.actions'), question).then(
    (answer) => answer === true,
    () => false,
  );
}

const playing = new WeakSet();

export function isPlayingActions(app) {
  return playing.has(app);
}

// Plays the action at those indices of appData.actionSets; one action at a
// time. Answers the player's {status, performed, notPerformed}, or null when
// there is no such action or another is playing.
export async function playAction(app, setIndex, actionIndex) {
  const set = app.appData.actionSets?.[setIndex];
  const action = set?.children?.[actionIndex];
  if (!action || playing.has(app)) return null;
  playing.add(app);
  try {
    return await ActionDescUtil.playActionSetSteps(
      action.children,
      {
        perform(uf, actionDescriptor) {
          // A dialog opened meanwhile owns the document: playing stops there.
          if (app.documentsHeld()) throw new Error(t('dialogs.finishCurrentAction'));
          const event = new AppEvent(EventType.historyGrouped, true);
          event.data = { uf, actionDescriptor, skipActionRecording: true };
          return performRecordableAction(app, uf, actionDescriptor, event);
        },
        findAction: (reference, currentSet) => findAction(app, reference, currentSet),
        testCondition: (name) => (Object.hasOwn(ACTION_CONDITIONS, name) ? ACTION_CONDITIONS[name](app.getCurrentDoc()) : null),
        askToContinue,
        notify: (text) => showToast(text, ACTION_NOTICE_MS),
      },
      { action, set },
    );
  } finally {
    playing.delete(app);
  }
}
