// The one door to the engine: the WebAssembly build is instantiated once, at
// boot, and every module that needs bytes or pixels reaches it through here (a
// worker that runs an engine of its own loads it through here too).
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

// The engine compiled: the module given, or from the bytes given, or fetched
// from beside the engine's script.
async function compileEngine(wasmModule, wasmBinary) {
  if (wasmModule instanceof WebAssembly.Module) return wasmModule;
  if (wasmBinary) return WebAssembly.compile(wasmBinary);
  // Begun by the page's head; should that have failed, the engine is read
  // again here, so that the failure reported is this one.
  const early = globalThis.__QUILLAVENT_ENGINE_CODE__;
  delete globalThis.__QUILLAVENT_ENGINE_CODE__;
  if (early) {
    try {
      return await early;
    } catch {
      // read below
    }
  }
  const response = await fetch(new URL('../wasm/engine.wasm', import.meta.url));
  if (!response.ok) throw new Error(`the engine could not be read (${response.status})`);
  return WebAssembly.compile(await response.arrayBuffer());
}

let compiledEngine = null;

// Options go to the module factory, but for wasmModule (a compiled engine,
// as a worker is handed one) and wasmBinary (its bytes; node tests pass them).
export function loadEngine({ wasmModule, wasmBinary, ...options } = {}) {
  if (!loading) {
    loading = Promise.all([import('../wasm/engine.mjs'), compileEngine(wasmModule, wasmBinary)])
      .then(([{ default: createEngine }, compiled]) => {
        compiledEngine = compiled;
        let failed;
        const instantiationFailed = new Promise((_, reject) => (failed = reject));
        const ready = createEngine({
          ...options,
          qvNotice: reportEngineNotice,
          qvCallSafe: callSafe,
          instantiateWasm(imports, receive) {
            WebAssembly.instantiate(compiled, imports).then((engineInstance) => receive(engineInstance, compiled), failed);
            return {};
          },
        });
        return Promise.race([ready, instantiationFailed]);
      })
      .then((module) => {
        instance = buildFacade(module);
        return instance;
      });
  }
  return loading;
}

// The compiled engine once it has loaded, for a worker to run an engine of its
// own from the same code (tiered up once for all of them); null before.
export function getCompiledEngine() {
  return compiledEngine;
}

export function getEngine() {
  if (!instance) throw new Error('the engine is not loaded');
  return instance;
}
