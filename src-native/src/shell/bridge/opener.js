// The URL opener's interface; a click on a "_blank" link to a web, mail or phone
// address opens it in the system's handler instead of navigating.
(() => {
  const bridge = window.__QUILLAVENT__;
  if (!bridge) return;
  const open = (target) => bridge.core.invoke('plugin:opener|open_url', { url: String(target) });
  bridge.shell = { open };
  document.addEventListener('click', (e) => {
    const link = e.target instanceof Element ? e.target.closest('a') : null;
    if (!link || link.target !== '_blank') return;
    const href = link.href || '';
    if (!/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
    e.preventDefault();
    open(href).catch((err) => console.error(err));
  });
})();
