// The document trackers by name. A tracker is built with a host that answers
// getCurrentDoc() and performs the documentActions of its channel
// (handleInput, false for an action it does not know).
import { AdjustmentPreviewTracker } from './adjustment-preview-tracker.js';
import { DocumentTracker } from './document-tracker.js';
import { HistoryTracker } from './history-tracker.js';
import { SmartFilterApplyTracker } from './smart-filter-apply-tracker.js';

export const TrackerRegistry = {
  History: HistoryTracker,
  AdjustmentPreview: AdjustmentPreviewTracker,
  SmartFilterApply: SmartFilterApplyTracker,
  Document: DocumentTracker,
};
