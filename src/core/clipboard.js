// The system clipboard is written only from the top-level window: inside a
// frame the host bridge is absent and the browser refuses clipboard writes.
export function canWriteClipboard() {
  try {
    return typeof window !== 'undefined' && window.top === window.self;
  } catch {
    return false;
  }
}
