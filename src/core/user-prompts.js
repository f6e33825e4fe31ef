// The web view's confirmation is synchronous in a browser; under the host it
// answers with a promise (and never says yes). Only a synchronous answer is
// taken as the user's; otherwise the caller's whenBlocked policy decides.
export function confirmUser(message, options = {}) {
  const blocked = options?.whenBlocked === 'proceed';
  const ask = typeof window !== 'undefined' ? window.confirm : undefined;
  if (typeof ask !== 'function') return blocked;
  let answer;
  try {
    answer = ask.call(window, String(message ?? ''));
  } catch {
    return blocked;
  }
  if (answer && typeof answer.then === 'function') {
    answer.then(null, () => {});
    return blocked;
  }
  return !!answer;
}
