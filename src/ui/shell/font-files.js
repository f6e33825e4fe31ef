// Font files in the open path: recognised by their bytes under the format id
// "otf" (TrueType, OpenType, collections), read for their faces' names and
// added to the font registry through the preset add event, like a library.
import { get as t } from '../../core/i18n/locale.js';
import { showToast } from '../../core/toast.js';
import { fontRegistryOf, readFontFaces } from '../../features/text/font-registry.js';
import { PopupTypes } from '../config/popup-types.js';
import { registerPopupTypeHandler } from './app-extensions.js';
import { FileContentError, registerPresetRoute } from './file-loader.js';
import { dispatchAdd, PRESET_ADD } from './preset-libraries.js';
import { asByteBuffer } from './startup-resources.js';

export const FONT_FORMAT_ID = 'otf';
export const FONT_LABEL_KEY = 'resourceManager.font';

function openFontFile(bytes, loadSpec, fileLoader) {
  let faces;
  try {
    faces = readFontFaces(bytes);
  } catch (err) {
    throw new FileContentError(err?.message ?? String(err));
  }
  const fileName = loadSpec.name || '';
  // The faces of one file share its bytes.
  const source = asByteBuffer(bytes);
  dispatchAdd(fileLoader, PopupTypes.FONTS, faces.map((face) => ({ ...face, fileName, source })), loadSpec);
}

registerPresetRoute(FONT_FORMAT_ID, { keepable: true, open: openFontFile });

registerPopupTypeHandler(PopupTypes.FONTS, (app, data) => {
  if (data?.presetAction === PRESET_ADD) {
    fontRegistryOf(app.appData).add(data.payload);
    if (!data.suppressPresetAddedAlert) showToast(`${t(FONT_LABEL_KEY)} ${t('history.added')}.`);
  }
  if (app.interfaceBuilt) app.updateAllPanels(PopupTypes.FONTS);
});
