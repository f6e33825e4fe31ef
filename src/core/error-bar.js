// Installed before anything else on the page: an uncaught error or rejected
// promise is logged and shown in a dismissible bar at the bottom of the window.
// The page also keeps the last console errors, so a failure that never reaches
// the bar can still be read back from the running editor.
(() => {
  const LIMIT = 100;
  const diagnostics = { uncaughtErrors: [], consoleErrors: [] };
  Object.defineProperty(window, 'quillaventDiagnostics', { value: diagnostics });

  const keep = (list, text) => {
    list.push(text);
    if (list.length > LIMIT) list.shift();
  };
  const describe = (value) => {
    if (value instanceof Error) return value.stack && value.stack.includes(value.message) ? value.stack : `${value.name}: ${value.message}`;
    if (typeof value === 'string') return value;
    try {
      return JSON.stringify(value);
    } catch {
      return String(value);
    }
  };

  const consoleError = console.error.bind(console);
  console.error = (...args) => {
    keep(diagnostics.consoleErrors, args.map(describe).join(' '));
    consoleError(...args);
  };

  let bar = null;
  let text = null;
  let count = 0;
  function show(message) {
    if (!document.body) {
      document.addEventListener('DOMContentLoaded', () => show(message), { once: true });
      return;
    }
    if (!bar) {
      bar = document.createElement('div');
      bar.id = 'qv-error-bar';
      bar.className = 'qv-error-bar';
      bar.setAttribute('role', 'alert');
      bar.style.cssText = 'position:fixed;left:0;right:0;bottom:0;z-index:2147483647;display:flex;';
      text = document.createElement('span');
      text.className = 'qv-error-bar-text';
      const close = document.createElement('button');
      close.type = 'button';
      close.className = 'qv-error-bar-close';
      close.setAttribute('aria-label', 'Dismiss');
      close.title = 'Dismiss';
      close.textContent = '\u00d7';
      close.addEventListener('click', () => {
        bar.remove();
        count = 0;
      });
      bar.append(text, close);
    }
    count += 1;
    text.textContent = count > 1 ? `${message} (${count} errors)` : message;
    if (!bar.isConnected) document.body.append(bar);
  }

  function report(error) {
    const message = describe(error);
    keep(diagnostics.uncaughtErrors, message);
    console.error('[QV] uncaught error:', error);
    show(error instanceof Error ? `${error.name}: ${error.message}` : message.split('\n')[0]);
  }

  window.addEventListener('error', (e) => report(e.error ?? e.message));
  window.addEventListener('unhandledrejection', (e) => report(e.reason));
})();
