// Where the subsystems that join the shell later plug in, each by adding rows
// when its module loads: the handler of a shell command, the tool or tracker
// behind a routing channel, a launch step, the menus. The controller looks
// here at dispatch time; what nothing has registered is logged once.

// UiCommand value -> (controller, event) => void | Promise
export const uiCommandHandlers = new Map();

// popupType -> (controller, data) => void | Promise, for openResourcePresetPopup.
export const popupTypeHandlers = new Map();

// Routing channel (a tool id or tracker channel) -> (controller) => the target:
// - handleInput(event): performs a documentAction; answers false when this
//   target does not perform the event's action, so the controller treats the
//   event as one nothing handles;
// - activate(toolOptions) (tools only, optional): the tool became the active
//   one, through setActiveToolPanelMode, with the row's tool options or {}.
export const routingTargetFactories = new Map();

// A recordable action's uf -> (controller, actionDescriptor, event) => answers
// false when it could not perform this descriptor. The action recorder and the
// action player both perform a {uf, actionDescriptor} through this table.
export const recordableActions = new Map();

// Built-in sidebar panel id -> (controller) => the panel (a BaseTool) that
// replaces the titled empty panel the sidebar shows for it.
export const panelFactories = new Map();

// Launch steps by phase: "read" runs as the page starts, before the controller
// exists, to ask the host for what a later step needs (each is () => void);
// "construct" runs in the controller's constructor after appData exists;
// "plugins" in the deferred start-up, where the sidebar plugins are found.
// Those two are (controller) => void | Promise.
export const launchSteps = { read: [], construct: [], plugins: [] };

// Services that one module provides:
// - menus: {MenuBar, createMenuBarData, installNativeMenuActionBridge,
//   installNativeMenuFromMenuBarData, refreshNativeMenuFromMenuBarData}
// - plugins: {isPluginIpcMessage(data), handlePluginIpcMessage(controller, data, source)}
// - fileLoader: {openPaths(controller, paths), openBytes(controller, bytes)}
// - actionRecorder: {handle(controller, event)}
export const services = {
  menus: null,
  plugins: null,
  fileLoader: null,
  actionRecorder: null,
};

export function registerUiCommand(kind, handler) {
  uiCommandHandlers.set(kind, handler);
}

export function registerPopupTypeHandler(popupType, handler) {
  popupTypeHandlers.set(popupType, handler);
}

export function registerRoutingTarget(channel, factory) {
  routingTargetFactories.set(channel, factory);
}

export function registerPanel(panelId, factory) {
  panelFactories.set(String(panelId), factory);
}

export function registerRecordableAction(uf, perform) {
  recordableActions.set(uf, perform);
}

export function registerLaunchStep(phase, step) {
  if (!launchSteps[phase]) throw new Error(`unknown launch phase ${phase}`);
  launchSteps[phase].push(step);
}

export function provideService(name, service) {
  if (!Object.hasOwn(services, name)) throw new Error(`unknown service ${name}`);
  services[name] = service;
}
