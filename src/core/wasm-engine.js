// The one door to the engine: the WebAssembly build is instantiated once, at
// boot, and every module that needs bytes or pixels reaches it through here.
let loading = null;
let instance = null;

// Options go to the module factory; node tests pass {wasmBinary}.
export function loadEngine(options = {}) {
  if (!loading) {
    loading = import('../wasm/engine.mjs')
      .then(({ default: createEngine }) => createEngine(options))
      .then((module) => {
        instance = module;
        return module;
      });
  }
  return loading;
}

export function getEngine() {
  if (!instance) throw new Error('the engine is not loaded');
  return instance;
}
