// The dialog service's interface. alert goes to the message box and is not
// awaited; confirm goes to the confirmation operation, which the capability
// refuses, so it never shows and never answers yes.
(() => {
  const bridge = window.__QUILLAVENT__;
  if (!bridge) return;
  const call = (op, args) => bridge.core.invoke(`plugin:dialog|${op}`, args || {});
  const message = (text, options = {}) =>
    call('message', { message: String(text), title: options.title ?? null, kind: options.kind ?? null,
                      buttons: options.buttons ?? 'Ok', okLabel: options.okLabel ?? null,
                      cancelLabel: options.cancelLabel ?? null });
  bridge.dialog = {
    message,
    ask: (text, options = {}) => message(text, { ...options, buttons: 'YesNo' }),
    confirm: (text, options = {}) => message(text, { ...options, buttons: 'OkCancel' }),
    open: (options = {}) => call('open', { options }),
    save: (options = {}) => call('save', { options }),
  };
  window.alert = (text) => {
    message(text).catch(() => {});
  };
  window.confirm = (text) => {
    const answer = call('confirm', { message: String(text) });
    answer.catch(() => {});
    return answer;
  };
})();
