// The colour lookup tables among the front-end files: their list (written
// with them at build time) and importing one into the lookup store, which the
// lookup picker does itself, without the "added" notice.
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { ColorLookupParser } from '../../features/adjustments/color-lookup-file.js';
import { PopupTypes } from '../config/popup-types.js';
import { PRESET_ADD } from '../shell/preset-libraries.js';
import { resourceFileName } from '../shell/startup-resources.js';
import { fetchFrontEndFile, fetchOrNotice, LIBRARY_NOTICE_MS } from './library-imports.js';

export const LOOKUP_TABLE_INDEX = 'resources/basic/luts.json';

const lists = new WeakMap();

// The tables' paths, read once per run; an empty list when the index cannot be had.
export function loadLookupTableList(app) {
  let list = lists.get(app);
  if (!list) {
    list = fetchFrontEndFile(LOOKUP_TABLE_INDEX)
      .then((bytes) => JSON.parse(new TextDecoder().decode(bytes)))
      .then((paths) => (Array.isArray(paths) ? paths.filter((p) => typeof p === 'string' && p !== '') : []))
      .catch((err) => {
        console.warn('Quillavent: the lookup table list is unavailable', err);
        return [];
      });
    lists.set(app, list);
  }
  return list;
}

// Resolves to the added lookup descriptor, or null after its notice.
export async function importLookupTable(app, url) {
  const name = resourceFileName(url);
  const bytes = await fetchOrNotice(url, () => `Could not load LUT: ${name}`);
  if (!bytes) return null;
  let parsed;
  try {
    parsed = ColorLookupParser.parse(bytes, name);
  } catch (err) {
    console.warn('Quillavent: lookup table unreadable', url, err);
    showToast(`Could not parse LUT: ${name}`, LIBRARY_NOTICE_MS);
    return null;
  }
  app.dispatchUiCommand(UiCommand.openResourcePresetPopup, {
    popupType: PopupTypes.COLOR_PROFILES,
    presetAction: PRESET_ADD,
    payload: parsed,
    suppressPresetAddedAlert: true,
  });
  return parsed[0] ?? null;
}
