// Brush presets: descriptors of class "brushPreset" (see the engine's descriptor
// codec for the value forms). This module works on the preset objects by
// identity: unwrapping a list entry returns the same object and can share one
// value node between `diameter` and `Dmtr`.

const bool = (v) => ({ t: 'bool', v });
const long = (v) => ({ t: 'long', v });
const text = (v) => ({ t: 'TEXT', v });
const unit = (type, val) => ({ t: 'UntF', v: { type, val } });
const percent = (val) => unit('#Prc', val);
const object = (v) => ({ t: 'Objc', v });
const dynamics = (control, fadeSteps, jitter) =>
  object({ classID: 'brVr', bVTy: long(control), fStp: long(fadeSteps), jitter: percent(jitter), Mnm: percent(0) });

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
}

function deepClone(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

const defaultBrushPreset = deepFreeze({
  classID: 'brushPreset',
  Nm: text('Custom Brush'),
  Brsh: object({
    classID: 'computedBrush',
    diameter: unit('#Pxl', 15),
    Hrdn: percent(100),
    Angl: unit('#Ang', 0),
    Rndn: percent(100),
    Spcn: percent(25),
    Intr: bool(true),
    flipX: bool(false),
    flipY: bool(false),
  }),
  useTipDynamics: bool(false),
  useScatter: bool(false),
  dualBrush: object({ classID: 'dualBrush', useDualBrush: bool(false) }),
  brushGroup: object({ classID: 'brushGroup', useBrushGroup: bool(false) }),
  useTexture: bool(false),
  usePaintDynamics: bool(false),
  useColorDynamics: bool(false),
  Wtdg: bool(false),
  Nose: bool(false),
  Rpt: bool(false),
});

// Schema defaults as JSON text, parsed afresh for every use so that no two
// presets share a default node.
const asJson = (table) => Object.freeze(Object.fromEntries(Object.entries(table).map(([k, v]) => [k, JSON.stringify(v)])));

const defaultJsonByKey = asJson({
  brushGroup: defaultBrushPreset.brushGroup,
  useBrushSize: bool(false),
  useBrushPose: bool(false),
  flipX: bool(false),
  flipY: bool(false),
  brushProjection: bool(false),
  minimumDiameter: percent(0),
  minimumRoundness: percent(25),
  tiltScale: percent(200),
  szVr: dynamics(2, 1, 0),
  angleDynamics: dynamics(0, 25, 0),
  roundnessDynamics: dynamics(0, 25, 0),
  prVr: dynamics(2, 25, 0),
  opVr: dynamics(0, 25, 0),
  wtVr: dynamics(0, 25, 0),
  mxVr: dynamics(0, 25, 0),
  overridePoseAngle: bool(false),
  overridePoseTiltX: bool(true),
  overridePoseTiltY: bool(true),
  overridePosePressure: bool(true),
  brushPosePressure: percent(9),
  brushPoseTiltX: long(0),
  brushPoseTiltY: long(0),
  brushPoseAngle: long(0),
  TxtC: bool(false),
  interpretation: bool(true),
  textureBlendMode: { t: 'enum', v: { blendMode: 'CBrn' } },
  textureDepth: percent(37),
  minimumDepth: percent(97),
  textureDepthDynamics: dynamics(0, 25, 0),
  Txtr: object({
    classID: 'Ptrn',
    Nm: text('$$$/Presets/Patterns/Patterns_pat/Laidhorizontal=Laid-horizontal'),
    Idnt: text('52a93427-f5d6-1172-a989-8dc82a43aa51'),
  }),
  textureScale: percent(99),
  InvT: bool(false),
  textureBrightness: long(14),
  textureContrast: long(100),
  Cnt: { t: 'doub', v: 4 },
  countDynamics: dynamics(0, 1, 98),
  bothAxes: bool(false),
  scatterDynamics: dynamics(0, 1, 56),
  clVr: dynamics(0, 25, 0),
  H: percent(0),
  Strt: percent(0),
  Brgh: percent(36),
  purity: percent(0),
  colorDynamicsPerTip: bool(false),
});

const featureRules = deepFreeze([
  {
    triggers: ['useTipDynamics'],
    keys: ['flipX', 'flipY', 'brushProjection', 'minimumDiameter', 'minimumRoundness', 'tiltScale', 'szVr',
      'angleDynamics', 'roundnessDynamics'],
  },
  { triggers: ['usePaintDynamics'], keys: ['prVr', 'opVr', 'wtVr', 'mxVr'] },
  {
    triggers: ['useBrushPose'],
    keys: ['overridePoseAngle', 'overridePoseTiltX', 'overridePoseTiltY', 'overridePosePressure', 'brushPosePressure',
      'brushPoseTiltX', 'brushPoseTiltY', 'brushPoseAngle'],
  },
  {
    triggers: ['useTexture'],
    keys: ['TxtC', 'interpretation', 'textureBlendMode', 'textureDepth', 'minimumDepth', 'textureDepthDynamics', 'Txtr',
      'textureScale', 'InvT', 'textureBrightness', 'textureContrast'],
  },
  { triggers: ['useColorDynamics'], keys: ['clVr', 'H', 'Strt', 'Brgh', 'purity', 'colorDynamicsPerTip'] },
  { triggers: ['useScatter'], keys: ['Cnt', 'countDynamics', 'bothAxes', 'scatterDynamics'] },
  // The top-level spacing, not the tip's. It has no schema default: switching
  // scatter on both axes on adds nothing here (only library files set bothAxes).
  { triggers: ['useScatter', 'bothAxes'], keys: ['Spcn'] },
]);

const requiredKeys = Object.freeze(['classID', 'Nm', 'Brsh', 'useTipDynamics', 'usePaintDynamics', 'useColorDynamics',
  'useScatter', 'useTexture', 'useBrushSize', 'useBrushPose', 'Wtdg', 'Nose', 'Rpt', 'dualBrush', 'brushGroup']);

const tipSchema = deepFreeze({
  requiredKeys: ['classID', 'Dmtr', 'Angl', 'Spcn', 'Intr', 'flipX', 'flipY'],
  defaultJsonByKey: asJson({ flipX: bool(false), flipY: bool(false) }),
  keysByClassId: {
    computedBrush: ['Hrdn', 'Rndn'],
    sampledBrush: ['Nm', 'Rndn', 'sampledData'],
    dBrush: ['Shp', 'Dnst', 'Lngt', 'clumping', 'thickness', 'stiffness', 'physics'],
    dTips: ['dtipsType', 'Shp', 'dtipsLengthRatio', 'dtipsHardness', 'dtipsGridSize', 'dtipsErodibleTipHeightMap',
      'physics', 'dtipsAirbrushCutoffAngle', 'dtipsAirbrushGranularity', 'dtipsAirbrushStreakiness',
      'dtipsAirbrushSplatSize', 'dtipsAirbrushSplatCount'],
  },
});

// Class keys that tips may leave out without a log line.
const QUIET_TIP_KEYS = new Set(['dtipsGridSize', 'dtipsErodibleTipHeightMap']);

const GROUP_CLASS = 'brushGroup';

const flagIsOn = (preset, flag) => preset[flag] !== undefined && preset[flag].v === true;

function logLine(line) {
  console.log(`[QV] ${line}`);
}

function invalid(key) {
  return new Error(`Invalid brush preset: missing ${key}`);
}

function numericValue(node) {
  const v = node && node.v;
  return v !== null && typeof v === 'object' ? v.val : v;
}

// Fills the schema defaults of absent keys and logs what is missing or extra;
// never removes a key. Fails when a key without a default is missing, so that
// the library holding the preset is not loaded.
function validate(preset, log = logLine) {
  const tip = preset && preset.Brsh && preset.Brsh.v;
  // A group entry is not a brush: libraries with groups load, and the list is
  // cleaned of such entries afterwards.
  if (tip && tip.classID === GROUP_CLASS) return preset;

  for (const key of requiredKeys) {
    if (preset[key] !== undefined) continue;
    const json = defaultJsonByKey[key];
    if (json === undefined) throw invalid(key);
    preset[key] = JSON.parse(json);
  }

  const expected = new Set(requiredKeys);
  for (const rule of featureRules) {
    let active = true;
    for (const flag of rule.triggers) {
      if (!active) break;
      if (preset[flag] === undefined) throw invalid(flag);
      active = preset[flag].v === true;
    }
    if (!active) continue;
    for (const key of rule.keys) {
      expected.add(key);
      if (preset[key] === undefined) log(`Missing conditional parameter ${key}`);
    }
  }
  for (const key of Object.keys(preset)) {
    if (!expected.has(key)) log(`Extra parameter ${key}`);
  }

  validateTip(preset.Brsh.v, log);
  return preset;
}

function validateTip(tip, log) {
  if (!tip || typeof tip !== 'object') throw invalid('Brsh');
  // Presets made by the program hold their diameter as `diameter` only; it is
  // the same value, so a library written from them reads back.
  if (tip.Dmtr === undefined && tip.diameter !== undefined) tip.Dmtr = tip.diameter;
  for (const key of tipSchema.requiredKeys) {
    const value = tip[key];
    if (value === undefined) {
      const json = tipSchema.defaultJsonByKey[key];
      if (json === undefined) throw invalid(`Brsh.${key}`);
      tip[key] = JSON.parse(json);
    } else if (value === '' || value === null || (typeof value === 'object' && value.v == null)) {
      log(`Missing default parameter ${key}`);
    }
  }
  const classKeys = tipSchema.keysByClassId[tip.classID];
  if (!classKeys) throw new Error(`Invalid brush preset: unknown tip class ${tip.classID}`);
  const a1M = tip.a1M;
  const quiet = a1M !== undefined && (a1M === 1 || a1M.v === 1);
  if (!quiet) {
    for (const key of classKeys) {
      if (tip[key] === undefined && !QUIET_TIP_KEYS.has(key)) log(`Missing conditional parameter ${key}`);
    }
  }
  const known = new Set([...tipSchema.requiredKeys, ...classKeys]);
  for (const key of Object.keys(tip)) {
    if (!known.has(key)) log(`Extra parameter ${key}`);
  }
}

// Makes the keys of each feature group match its flags: a group switched on
// gets the schema defaults of its absent keys, a group switched off loses its keys.
function normalize(preset) {
  for (const rule of featureRules) {
    const on = rule.triggers.every((flag) => flagIsOn(preset, flag));
    for (const key of rule.keys) {
      if (on) {
        if (preset[key] === undefined && defaultJsonByKey[key] !== undefined) preset[key] = JSON.parse(defaultJsonByKey[key]);
      } else {
        delete preset[key];
      }
    }
  }
  return preset;
}

function getDefaultBrushDescriptor(sampleId = null) {
  const preset = deepClone(defaultBrushPreset);
  if (sampleId !== null && sampleId !== undefined) {
    const tip = preset.Brsh.v;
    delete tip.Hrdn;
    tip.classID = 'sampledBrush';
    tip.Nm = text('layer.png');
    tip.sampledData = text(sampleId);
  }
  return preset;
}

// The preset of a list entry ({t: "Objc", v: preset} or the preset itself), the
// same object, or null for anything that is not a brush. The first unwrapping
// of a tip without `diameter` shares its `Dmtr` node as `diameter`.
function getBrushPresetFromListEntry(entry) {
  if (entry === null || entry === undefined) return null;
  const preset = entry.v !== undefined ? entry.v : entry;
  if (!preset || typeof preset !== 'object' || !preset.Brsh || !preset.Brsh.v) return null;
  const tip = preset.Brsh.v;
  if (tip.classID === GROUP_CLASS) return null;
  if (tip.diameter === undefined && tip.Dmtr !== undefined) tip.diameter = tip.Dmtr;
  if (!tip.diameter || numericValue(tip.diameter) === undefined || numericValue(tip.diameter) === null) return null;
  return preset;
}

// Removes in place, last to first, every entry that does not unwrap to a preset.
function sanitizeBrushPresetList(list) {
  if (!list) return list;
  for (let i = list.length - 1; i >= 0; i--) {
    if (getBrushPresetFromListEntry(list[i]) === null) list.splice(i, 1);
  }
  return list;
}

const BUILT_IN_BRUSHES = Object.freeze([
  ['Soft Round', 15, 0],
  ['Hard Round', 15, 100],
  ['Medium Round', 30, 50],
  ['Large Soft', 60, 25],
  ['Small Hard', 5, 100],
]);

// The five built-in brushes as list entries, new objects each call.
function createBuiltInBrushes() {
  return BUILT_IN_BRUSHES.map(([name, diameter, hardness]) => {
    const preset = getDefaultBrushDescriptor();
    preset.Nm.v = name;
    preset.Brsh.v.diameter.v.val = diameter;
    preset.Brsh.v.Hrdn.v.val = hardness;
    return object(preset);
  });
}

// Start-up for a brush store {list, samples, patterns, activeBrushPreset}: an
// empty list gets the built-in brushes; the list is cleaned and, when no brush
// is active, a copy of the first preset becomes the active one.
function addBuiltInBrushes(store) {
  store.list ??= [];
  if (store.list.length === 0) store.list.push(...createBuiltInBrushes());
  sanitizeBrushPresetList(store.list);
  if (!store.activeBrushPreset && store.list.length > 0) {
    store.activeBrushPreset = deepClone(getBrushPresetFromListEntry(store.list[0]));
  }
  return store;
}

// The label shown for a preset: its name after the last "=", or "Brush".
function getPresetLabel(preset) {
  const name = preset && preset.Nm && preset.Nm.v;
  if (typeof name !== 'string' || name === '') return 'Brush';
  return name.slice(name.lastIndexOf('=') + 1);
}

export const BrushPresetUtil = Object.freeze({
  deepClone,
  defaultBrushPreset,
  getDefaultBrushDescriptor,
  getBrushPresetFromListEntry,
  sanitizeBrushPresetList,
  createBuiltInBrushes,
  addBuiltInBrushes,
  getPresetLabel,
  brushDescriptorSchema: Object.freeze({
    requiredKeys,
    defaultJsonByKey,
    featureRules,
    tipSchema,
    validate,
    normalize,
  }),
});
