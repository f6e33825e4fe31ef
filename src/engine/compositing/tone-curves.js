// Tone-curve points in descriptor form.

// A curve point {t: "Objc", v: {classID "CrPt", Hrzn, Vrtc, Cnty}}.
export function createCurvePoint(horizontal, vertical, continuous) {
  return {
    t: 'Objc',
    v: {
      classID: 'CrPt',
      Hrzn: { t: 'doub', v: horizontal },
      Vrtc: { t: 'doub', v: vertical },
      Cnty: { t: 'bool', v: continuous },
    },
  };
}
