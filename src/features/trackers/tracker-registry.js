// The document trackers by name. A tracker is built with a host that answers
// getCurrentDoc() and performs the documentActions of its channel
// (handleInput, false for an action it does not know).
import { HistoryTracker } from './history-tracker.js';

export const TrackerRegistry = {
  History: HistoryTracker,
};
