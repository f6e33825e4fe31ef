// Colour lookup files for the Color Lookup adjustment. ICC profiles are kept as
// they are; .cube, .3dl and .look tables are wrapped into a device-link profile
// whose A-to-B table holds the lattice. The result is the adjustment's
// descriptor {classID "null", Dthr, Nm, lookupType, profile}, whose `profile`
// value (type "tdta") holds the profile bytes as a Uint8Array.
import { getEngine } from '../../core/wasm-engine.js';
import { setDescriptorName } from '../presets/preset-records.js';

export const ColorLookupParser = Object.freeze({
  // [descriptor]. The name's ending decides the format when it has one of
  // .cube, .3dl, .look, .icc or .icm; otherwise the bytes do.
  parse(bytes, name) {
    return getEngine().parseColorLookup(bytes, name ?? null);
  },

  // The first descriptor's profile bytes (what the export of lookups writes).
  serialize(descriptors) {
    const profile = descriptors?.[0]?.profile?.v;
    if (!profile) throw new Error('icc: no colour lookup profile to write');
    return Uint8Array.from(profile);
  },

  setName(descriptor, name) {
    setDescriptorName(descriptor, name);
  },

  // [S, values]: the lattice of a "cube", "3DL" or "look" text (any case), in
  // the profile's order (blue fastest). The values come as a Float64Array.
  parseLUTText(bytes, format) {
    return getEngine().parseLutText(bytes, format);
  },

  // The profile bytes for a lattice of S points per axis, values in profile order.
  buildIccProfile(size, values) {
    return getEngine().buildIccProfile(size, values);
  },

  // The values with the fastest and the slowest axis exchanged, as a Float64Array.
  transposeAxes(size, values) {
    return getEngine().transposeLutAxes(size, values);
  },

  // UTF-8 .cube text; the Export Color Lookup dialog gives the values red fastest.
  serializeCube(values, size, title) {
    return getEngine().serializeCube(values, size, title);
  },
});
