// Transient messages at the bottom of the window. The chrome installs the
// presenter; until then toasts are dropped, since there is nowhere to show them.
export const DEFAULT_TOAST_MS = 3000;

let presenter = null;

export function setToastPresenter(fn) {
  presenter = typeof fn === 'function' ? fn : null;
}

export function showToast(message, durationMs) {
  if (!presenter) return;
  const ms = typeof durationMs === 'number' && durationMs > 0 ? durationMs : DEFAULT_TOAST_MS;
  presenter(String(message ?? ''), ms);
}
