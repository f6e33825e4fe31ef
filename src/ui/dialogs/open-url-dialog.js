// File > Open from URL: an http or https address is read by the page, a file
// address through the host, and the bytes go to the open path as a file
// opened from disk would. What goes wrong is said with the address.
import { basenameFromPath } from '../../core/file-names.js';
import { fill } from '../../core/i18n/locale.js';
import { invokeHost } from '../../core/native-host.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { FormDialog } from './form-dialog.js';

export const OPEN_URL_ROUTE_ID = 'open_from_url';

// {url (a URL), kind: "web" | "file", path?} for a text the dialog can
// open, or {problem} saying why not.
export function readAddress(text) {
  const s = String(text ?? '').trim();
  let url;
  try {
    url = new URL(s);
  } catch {
    return { problem: fill('openUrl.notAddress', s) };
  }
  if (url.protocol === 'http:' || url.protocol === 'https:') return { url, kind: 'web' };
  if (url.protocol === 'file:') {
    if (url.hostname !== '' && url.hostname !== 'localhost') return { problem: fill('openUrl.remoteFile', s) };
    return { url, kind: 'file', path: decodeURIComponent(url.pathname) };
  }
  return { problem: fill('openUrl.scheme', s) };
}

// The name an address's file goes by: its last path segment, else its host.
export function addressFileName(url) {
  const segment = url.pathname.split('/').filter(Boolean).pop();
  try {
    return segment ? decodeURIComponent(segment) : url.hostname;
  } catch {
    return segment;
  }
}

export class OpenUrlDialog extends FormDialog {
  constructor(app = null) {
    super('file.openFromURL', OPEN_URL_ROUTE_ID, { okKey: 'file.open', needsDocument: false });
    this.app = app;
    this.urlField = this.addField(new TextInput('openUrl.address', null, 40));
    this.urlField.input.type = 'url';
  }

  open() {
    super.open(null);
    this.urlField.input.focus();
  }

  // The address's bytes and how the open path should know them, or {problem}.
  async #read(address) {
    const shown = address.url.href;
    if (address.kind === 'file') {
      try {
        const bytes = await invokeHost('read_file_raw', { path: address.path });
        return { bytes, loadSpec: { name: basenameFromPath(address.path), path: address.path, handOverBytes: true } };
      } catch (error) {
        return { problem: fill('openUrl.failed', shown, String(error?.message ?? error)) };
      }
    }
    let response;
    try {
      response = await fetch(shown);
    } catch (error) {
      return { problem: fill('openUrl.failed', shown, String(error?.message ?? error)) };
    }
    if (!response.ok) return { problem: fill('openUrl.answered', shown, `${response.status} ${response.statusText}`.trim()) };
    const bytes = new Uint8Array(await response.arrayBuffer());
    return { bytes, loadSpec: { name: addressFileName(address.url), url: shown, handOverBytes: true } };
  }

  async apply() {
    const address = readAddress(this.urlField.getValue());
    if (address.problem) return address.problem;
    const read = await this.#read(address);
    if (read.problem) return read.problem;
    // The open path says itself what it could not make of the bytes.
    const opened = await this.app.fileLoader.openBytes(read.bytes, read.loadSpec);
    return opened ? true : '';
  }
}

registerCoreDialog(OPEN_URL_ROUTE_ID, ({ controller } = {}) => new OpenUrlDialog(controller));
