// The file-system service's interface.
(() => {
  const bridge = window.__QUILLAVENT__;
  if (!bridge) return;
  const call = (op, args) => bridge.core.invoke(`plugin:fs|${op}`, args || {});
  bridge.fs = {
    readFile: (path) => call('read_file', { path }),
    readTextFile: (path) => call('read_text_file', { path }),
    readTextFileLines: async function* (path) {
      let { id, line } = await call('read_text_file_lines', { path });
      while (line !== null) {
        yield line;
        ({ line } = await call('read_text_file_lines_next', { id }));
      }
    },
    readDir: (path) => call('read_dir', { path }),
    exists: (path) => call('exists', { path }),
    mkdir: (path, options = {}) => call('mkdir', { path, recursive: !!options.recursive }),
    writeFile: (path, data) => call('write_file', { path, data: Array.from(data) }),
    writeTextFile: (path, text) => call('write_text_file', { path, text }),
    remove: (path) => call('remove', { path }),
    rename: (from, to) => call('rename', { from, to }),
  };
})();
