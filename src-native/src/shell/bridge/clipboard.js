// The clipboard service's interface.
(() => {
  const bridge = window.__QUILLAVENT__;
  if (!bridge) return;
  const call = (op, args) => bridge.core.invoke(`plugin:clipboard|${op}`, args || {});
  bridge.clipboardManager = {
    readText: () => call('read_text'),
    writeText: (text) => call('write_text', { text: String(text) }),
    // Answers {width, height, rgba: Uint8Array}.
    readImage: async () => {
      const image = await call('read_image');
      return image && { ...image, rgba: Uint8Array.from(image.rgba) };
    },
    writeImage: (image) => call('write_image', { width: image.width, height: image.height, rgba: Array.from(image.rgba) }),
    writeHtml: (html, altText) => call('write_html', { html, altText }),
    clear: () => call('clear'),
  };
})();
