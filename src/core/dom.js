// Small DOM helpers shared by every widget.

export function makeElement(tagName, className = null) {
  const el = document.createElement(tagName);
  if (className != null) el.className = className;
  return el;
}

export function addClass(el, className) {
  el.classList.add(className);
  return el;
}

export function isInDOM(el) {
  return !!el && el.isConnected === true;
}

export function clearElement(el) {
  while (el.firstChild) el.removeChild(el.firstChild);
}

// Pointer down for mouse, pen and touch alike; returns the remover.
export function addPointerDownListener(el, handler) {
  el.addEventListener('pointerdown', handler);
  return () => el.removeEventListener('pointerdown', handler);
}

export function getDevicePixelRatio() {
  const r = typeof window !== 'undefined' ? window.devicePixelRatio : undefined;
  return typeof r === 'number' && r > 0 ? r : 1;
}
