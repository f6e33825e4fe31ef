// The recordable action that makes a fill layer: a content layer whose Type
// holds the default fill of the kind (1 gradient, 2 pattern).
const typed = (t, v) => ({ t, v });
const unit = (type, val) => typed('UntF', { type, val });

function colourStop(location, colourKind) {
  return typed('Objc', {
    classID: 'Clrt',
    Type: typed('enum', { Clry: colourKind }),
    Lctn: typed('long', location),
    Mdpn: typed('long', 50),
  });
}

function opacityStop(location) {
  return typed('Objc', { classID: 'TrnS', Opct: unit('#Prc', 100), Lctn: typed('long', location), Mdpn: typed('long', 50) });
}

// Foreground to background, opaque, linear at 90 degrees.
function defaultGradientFill() {
  return {
    classID: 'gradientLayer',
    Angl: unit('#Ang', 90),
    Type: typed('enum', { GrdT: 'Lnr ' }),
    Grad: typed('Objc', {
      classID: 'Grdn',
      Nm: typed('TEXT', 'Foreground to Background'),
      GrdF: typed('enum', { GrdF: 'CstS' }),
      Intr: typed('doub', 4096),
      Clrs: typed('VlLs', [colourStop(0, 'FrgC'), colourStop(4096, 'BckC')]),
      Trns: typed('VlLs', [opacityStop(0), opacityStop(4096)]),
    }),
  };
}

// Without a named pattern the layer maker takes the first pattern preset.
function defaultPatternFill() {
  return { classID: 'patternLayer', Scl: unit('#Prc', 100) };
}

const FILLS = new Map([
  [1, defaultGradientFill],
  [2, defaultPatternFill],
]);

export function buildShapeAction(fillKindIndex) {
  const makeFill = FILLS.get(fillKindIndex);
  if (!makeFill) throw new RangeError(`no default fill of kind ${fillKindIndex}`);
  const fill = makeFill();
  return {
    uf: 'make',
    actionDescriptor: {
      classID: 'Mk',
      null: typed('obj ', [typed('Clss', { classID: 'contentLayer' })]),
      Usng: typed('Objc', { classID: 'contentLayer', Type: typed('Objc', fill) }),
    },
  };
}
