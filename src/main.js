// Application entry: the start-up wiring grows here as the front end does.
document.documentElement.dataset.booted = 'true';
