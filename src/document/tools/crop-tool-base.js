// The crop tools' recordable actions.
const TRIM_BASED_ON = ['topLeftPixelColor', 'bottomRightPixelColor', 'Trns'];

export const CropToolBase = Object.freeze({
  // Trim away the border whose colour matches the chosen corner (or the
  // transparent border) on the sides whose flag is set; all four by default.
  buildTrimAction(trimModeIndex = 0, trimSides = {}) {
    const side = (key) => ({ t: 'bool', v: trimSides[key] !== false });
    return {
      uf: 'trim',
      actionDescriptor: {
        classID: 'trim',
        trimBasedOn: { t: 'enum', v: { trimBasedOn: TRIM_BASED_ON[trimModeIndex] ?? TRIM_BASED_ON[0] } },
        Top: side('Top'),
        Left: side('Left'),
        Btom: side('Btom'),
        Rght: side('Rght'),
      },
    };
  },
});
