// A stand-in controller for the shell's preset commands: the real command
// handlers, a fresh appData, and a record of the panel refreshes. settle()
// waits for every command it ran.
import { createAppData } from '../../../src/ui/config/app-data.js';
import { uiCommandHandlers } from '../../../src/ui/shell/app-extensions.js';

export function fakeShellApp() {
  const pending = [];
  const app = {
    appData: createAppData(),
    interfaceBuilt: true,
    refreshed: [],
    updateAllPanels(kind) {
      app.refreshed.push(kind);
    },
    dispatchUiCommand(dispatchKind, fields = {}) {
      const result = uiCommandHandlers.get(dispatchKind)(app, { data: { dispatchKind, ...fields } });
      if (result && typeof result.then === 'function') pending.push(result);
    },
    async settle() {
      while (pending.length) await pending.shift();
    },
  };
  app.fileLoader = { app };
  return app;
}
