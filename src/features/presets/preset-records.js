// What the preset-library codecs share on the page side: engine results get
// Rect instances, and records going to the engine carry only what is written.
import { Rect } from '../../core/rect.js';

export function withSampleRects(samples) {
  for (const sample of samples) sample.boundsRect = Rect.from(sample.boundsRect);
  return samples;
}

export function withPatternRects(patterns) {
  for (const pattern of patterns) pattern.pixelData[1] = Rect.from(pattern.pixelData[1]);
  return patterns;
}

// A sample as its file record: its mip chain, kept for previews, is not copied
// into the engine.
export function samplesForWriting(samples) {
  return (samples ?? []).map(({ id, boundsRect, channel }) => ({ id, boundsRect, channel }));
}

// Sets the "TEXT" value of a descriptor's `Nm`, adding the key when missing.
export function setDescriptorName(descriptor, name) {
  if (descriptor.Nm && typeof descriptor.Nm === 'object') descriptor.Nm.v = name;
  else descriptor.Nm = { t: 'TEXT', v: name };
}
