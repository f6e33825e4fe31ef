// The one event record of the front end and the emitter every widget, panel
// and the controller dispatch it over.

export const EventType = Object.freeze({
  documentAction: 'documentAction',
  uiDispatch: 'uiDispatch',
  historyGrouped: 'historyGrouped',
  widgetSelect: 'widgetSelect',
  layerEffectsFlush: 'layerEffectsFlush',
  chromeRepaint: 'chromeRepaint',
  animationFrame: 'animationFrame',
});

export class AppEvent {
  constructor(type, bubbles = false) {
    this.type = type;
    this.target = null;
    this.currentTarget = null;
    this.bubbles = !!bubbles;
    this.routingChannel = null;
    this.fromDialog = false;
    this.data = undefined;
  }
}

// Listeners per event type, called in registration order. Dispatch walks a
// snapshot, so a listener that adds or removes listeners changes the next
// dispatch, never the one running.
export class EventEmitter {
  #listeners = new Map();

  on(type, fn, ctx = null) {
    if (typeof fn !== 'function') throw new TypeError('listener must be a function');
    let list = this.#listeners.get(type);
    if (!list) this.#listeners.set(type, (list = []));
    list.push({ fn, ctx });
    return this;
  }

  off(type, fn, ctx = null) {
    const list = this.#listeners.get(type);
    if (!list) return this;
    const i = list.findIndex((l) => l.fn === fn && l.ctx === ctx);
    if (i >= 0) list.splice(i, 1);
    return this;
  }

  hasListeners(type) {
    return (this.#listeners.get(type)?.length ?? 0) > 0;
  }

  // Calls this emitter's own listeners for the event's type.
  emit(evt) {
    const list = this.#listeners.get(evt.type);
    if (!list || list.length === 0) return;
    for (const { fn, ctx } of list.slice()) fn.call(ctx, evt);
  }

  dispatch(evt) {
    if (evt.target === null) evt.target = this;
    evt.currentTarget = this;
    this.emit(evt);
  }
}
