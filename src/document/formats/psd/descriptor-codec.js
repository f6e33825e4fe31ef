// The action-descriptor byte form. The engine reads and writes it; descriptors
// cross as plain objects {classID, __name?, key: {t, v}} (see the engine's
// psd/descriptor_codec.hpp for every type's value form).
import { putBytes } from '../../../core/render-buffer.js';
import { getEngine } from '../../../core/wasm-engine.js';

export const DescriptorCodec = {
  // Reads one descriptor at `offset` into `target` and answers the bytes consumed.
  parseDescriptor(bytes, target, offset = 0) {
    const { descriptor, consumed } = getEngine().parseDescriptor(bytes, offset);
    Object.assign(target, descriptor);
    return consumed;
  },

  // Writes the descriptor into the RenderBuffer at `offset` and answers the
  // number of bytes written (not the end position).
  writeDescriptor(buffer, descriptor, offset = 0) {
    const bytes = getEngine().writeDescriptor(descriptor);
    putBytes(buffer, offset, bytes);
    return bytes.length;
  },
};
