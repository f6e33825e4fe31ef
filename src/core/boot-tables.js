// Read synchronously before the modules run, so the first frame is already in
// the user's language: the language list, English (every text's fallback) and
// the last chosen language when it is another. The settings store has the
// final word at launch; the local copy only spares a switch on the first frame.
(() => {
  const FOLDER = 'core/i18n/locales/';
  const readJson = (path) => {
    const request = new XMLHttpRequest();
    request.open('GET', path, false);
    request.send();
    if (request.status !== 200 && request.status !== 0) throw new Error(`${path}: status ${request.status}`);
    return JSON.parse(request.responseText);
  };

  const languages = readJson(`${FOLDER}languages.json`);
  const tables = { en: readJson(`${FOLDER}en.json`) };
  let activeCode = 'en';
  try {
    const remembered = window.localStorage.getItem('qv.language');
    if (remembered && remembered !== 'en' && languages.some((l) => l.code === remembered)) {
      tables[remembered] = readJson(`${FOLDER}${encodeURIComponent(remembered)}.json`);
      activeCode = remembered;
    }
  } catch (err) {
    console.warn('Quillavent: the remembered language is unavailable', err);
  }
  window.I18N_DATA = { languages, tables, activeCode };
  document.documentElement.lang = activeCode;

  // Asset keys to the paths they are served at.
  window.BINDB = Object.freeze({
    icons: 'assets/icons/',
    locales: FOLDER,
    notices: 'assets/notices/',
  });
})();
