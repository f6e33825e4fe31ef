// setTimeout and clearTimeout on a clock the test moves. Node's own mock timers
// differ across the versions we run on (Node 18's take another argument and
// do not clear a timer), so tests of debouncing use these.
export function fakeTimeouts() {
  const saved = { setTimeout: globalThis.setTimeout, clearTimeout: globalThis.clearTimeout };
  const pending = new Map();
  let now = 0;
  let nextId = 1;
  globalThis.setTimeout = (callback, delay = 0, ...args) => {
    pending.set(nextId, { at: now + Math.max(0, Number(delay) || 0), callback, args });
    return nextId++;
  };
  globalThis.clearTimeout = (id) => pending.delete(id);
  return {
    // Runs what falls due within ms, in time order, as the clock passes it.
    tick(ms) {
      const end = now + ms;
      for (;;) {
        let due = null;
        for (const [id, t] of pending) if (t.at <= end && (!due || t.at < due[1].at)) due = [id, t];
        if (!due) break;
        pending.delete(due[0]);
        now = due[1].at;
        due[1].callback(...due[1].args);
      }
      now = end;
    },
    restore() {
      Object.assign(globalThis, saved);
    },
  };
}
