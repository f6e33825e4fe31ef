// The filter catalogue as the menus show it: each filter id's label (a locale
// key, or a literal name where no table holds one) and the Filter menu's
// entries in order. Installed on FilterDefs beside its descriptors and
// applicators. Ids are PSD codes with their trailing blanks kept.
import { FilterDefs } from './filter-defs.js';

const names = Object.freeze({
  GEfc: 'filters.filterGallery',
  cameraRaw: 'Camera Raw Filter',
  LnCr: 'filters.menu.lensCorrection',
  LqFy: 'filters.menu.liquify.title',
  lightFilterGradient: 'Normal Map',
  Avrg: 'filters.menu.blur.average',
  'Blr ': 'filters.menu.blur.blur',
  BlrM: 'filters.menu.blur.blurMore',
  boxblur: 'filters.menu.blur.boxBlur',
  GsnB: 'filters.menu.blur.gaussianBlur',
  Bokh: 'filters.menu.blur.lensBlur',
  MtnB: 'filters.menu.blur.motionBlur',
  RdlB: 'filters.menu.blur.radialBlur',
  surfaceBlur: 'filters.menu.blur.surfaceBlur',
  Dspl: 'filters.menu.distort.displace',
  Pnch: 'filters.menu.distort.pinch',
  'Plr ': 'filters.menu.distort.polarCoordinates',
  Rple: 'filters.menu.distort.ripple',
  'Shr ': 'filters.menu.distort.shear',
  Sphr: 'filters.menu.distort.spherize',
  Twrl: 'filters.menu.distort.twirl',
  Wave: 'filters.menu.distort.wave',
  AdNs: 'filters.menu.noise.addNoise',
  Dspc: 'filters.menu.noise.despeckle',
  DstS: 'filters.menu.noise.dustAndScratches',
  'Mdn ': 'filters.menu.noise.median',
  ClrH: 'filters.menu.pixelate.colourHalftone',
  Crst: 'filters.menu.pixelate.crystallise',
  Frgm: 'filters.menu.pixelate.fragment',
  Mztn: 'filters.menu.pixelate.mezzotint',
  'Msc ': 'filters.menu.pixelate.mosaic',
  Pntl: 'filters.menu.pixelate.pointillise',
  Clds: 'filters.menu.render.clouds',
  DfrC: 'filters.menu.render.differenceClouds',
  LnsF: 'filters.menu.render.lensFlare',
  Shrp: 'filters.menu.sharpen.sharpen',
  ShrE: 'filters.menu.sharpen.sharpenEdges',
  ShrM: 'filters.menu.sharpen.sharpenMore',
  smartSharpen: 'filters.menu.sharpen.smartSharpen',
  UnsM: 'filters.menu.sharpen.unsharpMask',
  'Dfs ': 'filters.menu.stylise.diffuse',
  Embs: 'filters.menu.stylise.emboss',
  FndE: 'filters.menu.stylise.findEdges',
  oilPaint: 'filters.menu.stylise.oilPaint',
  Slrz: 'Solarize',
  TrcC: 'Trace Contour',
  'Wnd ': 'Wind',
  HghP: 'filters.menu.other.highPass',
  'Mxm ': 'filters.menu.other.maximum',
  'Mnm ': 'filters.menu.other.minimum',
  Ofst: 'filters.menu.other.offset',
});

const group = (groupLabelKey, filterIds) => Object.freeze({ groupLabelKey, filterIds: Object.freeze(filterIds) });

const filterMenuGroups = Object.freeze([
  Object.freeze({ filterClassId: 'GEfc' }),
  Object.freeze({ filterClassId: 'cameraRaw' }),
  Object.freeze({ filterClassId: 'LnCr' }),
  Object.freeze({ filterClassId: 'LqFy', separatorAfter: true }),
  group('3D', ['lightFilterGradient']),
  group('filters.menu.blur.title', ['Avrg', 'Blr ', 'BlrM', 'boxblur', 'GsnB', 'Bokh', 'MtnB', 'RdlB', 'surfaceBlur']),
  group('filters.menu.distort.title', ['Dspl', 'Pnch', 'Plr ', 'Rple', 'Shr ', 'Sphr', 'Twrl', 'Wave']),
  group('filters.menu.noise.title', ['AdNs', 'Dspc', 'DstS', 'Mdn ']),
  group('filters.menu.pixelate.title', ['ClrH', 'Crst', 'Frgm', 'Mztn', 'Msc ', 'Pntl']),
  group('filters.menu.render.title', ['Clds', 'DfrC', 'LnsF']),
  group('filters.menu.sharpen.title', ['Shrp', 'ShrE', 'ShrM', 'smartSharpen', 'UnsM']),
  group('filters.menu.stylise.title', ['Dfs ', 'Embs', 'FndE', 'oilPaint', 'Slrz', 'TrcC', 'Wnd ']),
  group('filters.menu.other.title', ['HghP', 'Mxm ', 'Mnm ', 'Ofst']),
]);

Object.assign(FilterDefs, { names, filterMenuGroups });

// A filter's default parameters, or null when it has none. Before the engine
// has loaded nothing can tell; the menus are built again once it has.
export function defaultFilterDescriptor(id) {
  try {
    return FilterDefs.create(id) ?? null;
  } catch {
    return null;
  }
}
