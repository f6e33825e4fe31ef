// The dialogs of the application shell by route id. Each is made on its first
// opening and kept, so a dialog's fields survive from one opening to the next.
const factories = new Map();

// Dialog modules add their row when they load (the print dialog under "print").
export function registerCoreDialog(routeId, create) {
  if (typeof create !== 'function') throw new TypeError('a dialog factory must be a function');
  factories.set(routeId, create);
}

export function createCoreDialogCatalog(context = {}) {
  const built = new Map();
  return {
    has: (routeId) => built.has(routeId) || factories.has(routeId),
    get(routeId) {
      if (built.has(routeId)) return built.get(routeId);
      const create = factories.get(routeId);
      if (!create) return null;
      const dialog = create(context);
      built.set(routeId, dialog);
      return dialog;
    },
    routes: () => [...factories.keys()],
  };
}
