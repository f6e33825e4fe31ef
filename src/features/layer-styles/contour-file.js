// Contour libraries (.shc): the transfer curves of layer effects, as
// descriptors {classID "ShpC", Nm, Crv} whose curve points are the tone-curve
// points {t: "Objc", v: {classID "CrPt", Hrzn, Vrtc, Cnty}}.
import { getEngine } from '../../core/wasm-engine.js';
import { setDescriptorName } from '../presets/preset-records.js';

export const ContourParser = Object.freeze({
  // Every contour of the file; an entry format other than 1 or 2 fails
  // "Unknown contour entry format: N".
  parse(bytes) {
    return getEngine().parseContourFile(bytes);
  },

  // A version-1 file; coordinates are written as whole numbers.
  serialize(contours) {
    return getEngine().serializeContourFile(contours);
  },

  setName(contour, name) {
    setDescriptorName(contour, name);
  },
});
