// Runs one benchmark script. One that throws says why on one line, without
// its stack, and exits 1, so that the runner goes on with the next and still
// reports the figure as missing.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const script = process.argv[2];
try {
  await import(pathToFileURL(path.resolve(script)).href);
} catch (err) {
  console.log(`${script}: could not measure its figures: ${String(err?.message ?? err).split('\n')[0]}`);
  process.exit(1);
}
