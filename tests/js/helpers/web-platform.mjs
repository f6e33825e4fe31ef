// What the page's web view gives the front end and Node 18 keeps behind a
// flag: the Web Crypto global, from which the ids come and the engine seeds
// its random device. Imported before the page's modules.
import { webcrypto } from 'node:crypto';

globalThis.crypto ??= webcrypto;
