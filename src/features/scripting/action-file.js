// Action-set files (.atn): one set {name, expanded, children: actions}, each
// action {index, shift, commandKeyEnabled, color, name, expanded, children:
// steps}, each step {expanded, enabled, dialogOptionsEnabled, dialogOptions,
// uf, eventClassName, actionDescriptor?}: the records of appData.actionSets.
import { putBytes } from '../../core/render-buffer.js';
import { getEngine } from '../../core/wasm-engine.js';

export const ActionParser = Object.freeze({
  // [set]. An event name stored other than as "TEXT" or "long" fails
  // "Unknown action step name encoding: " and its four characters.
  parse(bytes) {
    return getEngine().parseActionFile(bytes);
  },

  serialize(set) {
    return getEngine().serializeActionFile(set);
  },

  // A 32-bit length and that many one-byte characters: {str, length} where
  // length counts the bytes read.
  readLengthPrefixedString(bytes, offset) {
    return getEngine().readLengthPrefixedString(bytes, offset);
  },

  // Answers the offset after the string.
  writeLengthPrefixedString(buffer, offset, text) {
    return putBytes(buffer, offset, getEngine().lengthPrefixedStringBytes(text));
  },
});
