// The application entry: the engine loads while the page does; the controller
// starts when both are ready.
import { loadEngine } from './core/wasm-engine.js';
import './core/startup-wiring.js';
import { startApplication, whenWindowLoaded } from './ui/ui.js';

const engine = loadEngine().then(
  () => performance.mark('qv:engine'),
  (err) => console.error('Quillavent: the engine did not load', err),
);

await Promise.all([engine, whenWindowLoaded()]);
window.quillavent = startApplication();
