// The application entry: the engine loads while the page does; the controller
// starts when both are ready.
import { loadEngine } from './core/wasm-engine.js';
import './core/startup-wiring.js';
import { startLaunchReads } from './ui/shell/app-controller-launch.js';
import { startApplication, whenWindowLoaded } from './ui/ui.js';

const engine = loadEngine().then(
  () => performance.mark('qv:engine'),
  (err) => console.error('Quillavent: the engine did not load', err),
);
// The host's answers the start-up needs come while the engine loads.
const launchReads = startLaunchReads();

await Promise.all([engine, whenWindowLoaded()]);
// The parameter editors register under the filters the engine gives
// parameters to, so they load once it has and before the menus are built.
await import('./ui/filter-panels/descriptor-parameter-panel.js');
window.quillavent = startApplication(document.body, launchReads);
