// The one door to the engine: the WebAssembly build is instantiated once, at
// boot, and every module that needs bytes or pixels reaches it through here.
//
// The engine's exports take their arguments as one array and answer an Error
// object when the C++ side failed; the facade built here gives them ordinary
// signatures and throws that Error, so callers see plain functions.
let loading = null;
let instance = null;

// Engine notices: "alert" texts are for the user (the page turns alert() into a
// toast), "log" texts are diagnostics.
function defaultNoticeHandler(kind, text) {
  if (kind === 'alert' && typeof globalThis.alert === 'function') globalThis.alert(text);
  else if (kind === 'alert') console.warn(text);
  else console.log(text);
}

let noticeHandler = defaultNoticeHandler;

// Replaces the notice handler (null restores the default) and returns the previous one.
export function setEngineNoticeHandler(handler) {
  const previous = noticeHandler;
  noticeHandler = handler || defaultNoticeHandler;
  return previous;
}

// Reports a notice the way the engine does, for front-end code that fails like it.
export function reportEngineNotice(kind, text) {
  try {
    noticeHandler(kind, text);
  } catch (error) {
    console.error('[QV] notice handler failed:', error);
  }
}

// Runs a page function the engine calls back (a blur handed to a filter) and
// answers its failure instead of throwing through the engine's frames.
function callSafe(fn, ...args) {
  try {
    fn(...args);
    return null;
  } catch (error) {
    return error instanceof Error ? error : new Error(String(error));
  }
}

function buildFacade(module) {
  const engine = {};
  for (const name of module.engineExports()) {
    const raw = module[name];
    engine[name] = (...args) => {
      const result = raw(args);
      if (result instanceof Error) throw result;
      return result;
    };
  }
  return Object.freeze(engine);
}

// Options go to the module factory; node tests pass {wasmBinary}.
export function loadEngine(options = {}) {
  if (!loading) {
    loading = import('../wasm/engine.mjs')
      .then(({ default: createEngine }) => createEngine({ ...options, qvNotice: reportEngineNotice, qvCallSafe: callSafe }))
      .then((module) => {
        instance = buildFacade(module);
        return instance;
      });
  }
  return loading;
}

export function getEngine() {
  if (!instance) throw new Error('the engine is not loaded');
  return instance;
}
