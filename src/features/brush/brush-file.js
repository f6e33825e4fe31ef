// Brush library files (.abr). The engine reads and writes the bytes; the
// presets themselves are made and validated by the brush preset schema here.
import { getEngine } from '../../core/wasm-engine.js';
import { samplesForWriting, setDescriptorName, withPatternRects, withSampleRects } from '../presets/preset-records.js';
import { BrushPresetUtil } from './brush-presets.js';

function presetOf(entry) {
  return entry && entry.v !== undefined ? entry.v : entry;
}

function fromEngine(read) {
  withSampleRects(read.samples);
  withPatternRects(read.patterns);
  return read;
}

// Tip-list files hold images only: each sampled tip becomes a default sampled
// preset of the tip's width and spacing.
function tipListRecord({ samples, patterns, tips }) {
  const list = tips.map(({ sampledData, diameter, spacing }) => {
    const preset = BrushPresetUtil.getDefaultBrushDescriptor(sampledData);
    preset.Brsh.v.diameter.v.val = diameter;
    preset.Brsh.v.Spcn.v.val = spacing;
    return { t: 'Objc', v: preset };
  });
  return { samples, patterns, list };
}

export const BrushFileCodec = Object.freeze({
  // The brush library record {samples, patterns, list}. A preset that fails
  // validation fails the whole parse, so nothing of the file is merged.
  parse(bytes) {
    const read = fromEngine(getEngine().parseBrushFile(bytes));
    if (read.tips) return tipListRecord(read);
    for (const entry of read.list) BrushPresetUtil.brushDescriptorSchema.validate(presetOf(entry));
    return read;
  },

  // Reads the bytes as a tip-list file (versions 1 and 2); presets are not validated.
  parseVersion2BrushFile(bytes) {
    return tipListRecord(fromEngine(getEngine().parseBrushTipList(bytes)));
  },

  // A version-6 file of the record's samples, patterns and list; other fields
  // (the store's active preset) are not written.
  serialize(record) {
    return getEngine().serializeBrushFile({
      samples: samplesForWriting(record.samples),
      patterns: record.patterns ?? [],
      list: record.list ?? [],
    });
  },

  setName(entry, name) {
    setDescriptorName(presetOf(entry), name);
  },
});
