// Size-prefixed sample records {id, boundsRect, channel} of brush and tool-preset
// libraries; layout 1 is the compact tool-preset record, any other the full brush
// record (always the one written).
import { Rect } from '../../../core/rect.js';
import { putBytes } from '../../../core/render-buffer.js';
import { getEngine } from '../../../core/wasm-engine.js';

// The version argument is accepted for the callers' sake and not used.
export function parseSampleList(bytes, offset, length, layout, version) {
  void version;
  const samples = getEngine().parseSampleList(bytes, offset, length, layout);
  for (const sample of samples) sample.boundsRect = Rect.from(sample.boundsRect);
  return samples;
}

// Writes every sample as a full record at `offset`; answers the end position.
export function writeSampleList(buffer, offset, samples) {
  return putBytes(buffer, offset, getEngine().writeSampleList(samples));
}
