// The transform tools' recordable whole-document actions.
import { buildTargetRef } from '../formats/psd/descriptor-refs.js';

const targetDocument = () => buildTargetRef('Dcmn', true);

export const TransformToolBase = Object.freeze({
  // A rotation by angleOrAxis degrees, or a flip about the axis "Hrzn" or "Vrtc".
  buildRotateOrFlipAction(isRotate, angleOrAxis) {
    if (isRotate) {
      return {
        uf: 'rotateEventEnum',
        actionDescriptor: { classID: 'null', null: targetDocument(), Angl: { t: 'UntF', v: { type: '#Ang', val: angleOrAxis } } },
      };
    }
    return { uf: 'flip', actionDescriptor: { classID: 'null', null: targetDocument(), Axis: { t: 'enum', v: { Ornt: angleOrAxis } } } };
  },
});
