// The table from a filter id or adjustment key to the editor that sets its
// parameters. Editor modules add their row when they load; the menus read it
// to mark the rows that open an editor with "...".
const editors = new Map();

export const FilterParameterPanel = Object.freeze({
  register(id, editorConstructor) {
    if (typeof editorConstructor !== 'function') throw new TypeError('a parameter editor must be a constructor');
    editors.set(id, editorConstructor);
  },
  has: (id) => editors.has(id),
  get: (id) => editors.get(id) ?? null,
});
