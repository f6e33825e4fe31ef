// The open documents as the host keeps them for the rest of its run, so that
// a page the host restarted after its web process died can tell the user which
// documents went with it and open again those that came from files. The host
// holds the list in memory only, so a fresh start of the editor finds none.
import { fill, get as t } from '../../core/i18n/locale.js';
import { loadHostStore } from '../../core/native-host.js';

export const DOCUMENT_RECORD_STORE = 'open-documents.json';
const DOCUMENTS_KEY = 'documents';

// What is kept of each document: its name, and the file it came from or null.
export function describeDocuments(documents) {
  return documents.map((doc) => ({
    name: String(doc.name || t('file.untitled')),
    path: typeof doc.filePath === 'string' && doc.filePath !== '' ? doc.filePath : null,
  }));
}

// Entries a former page wrote, as far as they hold what describeDocuments makes.
function validEntries(list) {
  return (Array.isArray(list) ? list : []).filter(
    (e) => e && typeof e.name === 'string' && (e.path === null || (typeof e.path === 'string' && e.path !== '')),
  );
}

// The notice for the documents a former page had open, or null when it had none.
export function lostDocumentsNotice(lost) {
  if (lost.length === 0) return null;
  const names = (entries) => entries.map((e) => e.name).join(', ');
  const gone = lost.filter((e) => e.path === null);
  const reopened = lost.filter((e) => e.path !== null);
  return [
    t('documentRecord.restarted'),
    gone.length > 0 ? fill('documentRecord.lost', names(gone)) : null,
    reopened.length > 0 ? fill('documentRecord.reopened', names(reopened)) : null,
  ].filter(Boolean).join(' ');
}

export class DocumentRecord {
  #store;
  #writes = Promise.resolve();

  constructor(store) {
    this.#store = store;
  }

  // Without the host nothing outlives the page, and nothing is kept.
  static async open() {
    return new DocumentRecord(await loadHostStore(DOCUMENT_RECORD_STORE, { autoSave: false }));
  }

  // The documents a former page of this run left open, once: the record then
  // holds nothing until the next write.
  async takeLost() {
    if (!this.#store) return [];
    const lost = validEntries(await this.#store.get(DOCUMENTS_KEY));
    await this.#store.delete(DOCUMENTS_KEY);
    return lost;
  }

  // Writes go one after the other, so the host ends with the latest list.
  write(documents) {
    if (!this.#store) return this.#writes;
    const entries = describeDocuments(documents);
    this.#writes = this.#writes
      .then(() => this.#store.set(DOCUMENTS_KEY, entries))
      .catch((err) => console.error('Quillavent: failed to record the open documents', err));
    return this.#writes;
  }
}
