// The format table: format id to codec record {decode, decodeAsync?, encode,
// isLayered}. Ids are upper case here ("PNG", "JPG"); detection reports them in
// lower case, and lookups take either.
import { JpegCodec } from '../codecs/jpeg-codec.js';
import { PngCodec } from '../codecs/png-codec.js';

const formats = new Map([
  ['PNG', PngCodec],
  ['JPG', JpegCodec],
  ['JPEG', JpegCodec],
]);

export const FileFormatRegistry = Object.freeze({
  getFormat(id) {
    return formats.get(String(id ?? '').toUpperCase()) ?? null;
  },

  // Formats whose codecs live in other subsystems join here.
  registerFormat(id, codec) {
    formats.set(String(id).toUpperCase(), codec);
  },
});
