// The adjustment catalogue: the seventeen adjustment keys in menu order with
// their label keys, the shortcuts of the common ones, the kinds that have no
// GPU path, and the descriptor class each key is stored under.
import { KeyboardHandler as K } from '../../core/keyboard-handler.js';

export const AdjustmentEngine = Object.freeze({
  names: Object.freeze({
    brit: 'adjustments.brightnessContrast',
    levl: 'adjustments.levels',
    curv: 'adjustments.curves',
    expA: 'adjustments.exposure',
    vibA: 'adjustments.vibrance',
    hue2: 'adjustments.hueSaturation',
    blnc: 'adjustments.colourBalance',
    blwh: 'adjustments.blackWhite',
    phfl: 'adjustments.photoFilter',
    mixr: 'adjustments.channelMixer',
    clrL: 'adjustments.colourLookup',
    nvrt: 'adjustments.invert',
    post: 'adjustments.posterise',
    thrs: 'adjustments.threshold',
    grdm: 'adjustments.gradientMap',
    selc: 'adjustments.selectiveColour',
    rplc: 'adjustments.replaceColour',
  }),
  keys: Object.freeze({
    levl: Object.freeze([K.Ctrl, K.KeyL]),
    curv: Object.freeze([K.Ctrl, K.KeyM]),
    hue2: Object.freeze([K.Ctrl, K.KeyU]),
    nvrt: Object.freeze([K.Ctrl, K.KeyI]),
    blnc: Object.freeze([K.Ctrl, K.KeyB]),
  }),
  noGpuTypes: Object.freeze(['expA', 'clrL', 'selc']),
  // Descriptor class -> adjustment key.
  figmaDescriptorKeys: Object.freeze({
    BrgC: 'brit', Lvls: 'levl', Crvs: 'curv', Exps: 'expA', vibrance: 'vibA', HStr: 'hue2', ClrB: 'blnc', BanW: 'blwh',
    photoFilter: 'phfl', Invr: 'nvrt', Pstr: 'post', Thrs: 'thrs', GdMp: 'grdm', SlcC: 'selc', ChnM: 'mixr',
    colorLookup: 'clrL', rplc: 'rplc',
  }),
});

// The descriptor class an adjustment key is stored under ("levl" -> "Lvls").
export function adjustmentDescriptorClass(key) {
  for (const [classID, k] of Object.entries(AdjustmentEngine.figmaDescriptorKeys)) if (k === key) return classID;
  return null;
}
