// Tagged blocks ("8BIM" + tag + length + content padded to 4): "phry" holds a
// descriptor, every other tag its content bytes.
import { putBytes } from '../../../core/render-buffer.js';
import { getEngine } from '../../../core/wasm-engine.js';

export const PSDResourceParser = {
  // Reads the blocks between `offset` and `end` into `target` by tag and answers
  // where reading stopped (before a block with a wrong signature, which is reported).
  parseAdditionalLayerInfo(bytes, offset, end, target, isPsb = false) {
    const { blocks, end: stop } = getEngine().readTaggedBlocks(bytes, offset, end, Boolean(isPsb));
    Object.assign(target, blocks);
    return stop;
  },

  // Writes one block per key of `source` at `offset`; answers the end offset.
  writeAdditionalLayerInfo(buffer, offset, source, isPsb = false) {
    return putBytes(buffer, offset, getEngine().writeTaggedBlocks(source, Boolean(isPsb)));
  },
};
