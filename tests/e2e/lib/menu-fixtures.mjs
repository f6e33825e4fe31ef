// A small picture for the menu tests to open: a 3 × 2 RGBA PNG with one
// half-transparent pixel.
import fs from 'node:fs';
import path from 'node:path';
import { Editor, freshHome, waitFor } from './editor.mjs';

const PICTURE =
  'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAIElEQVR42mM4ISf3X+4EEMud+M/w69ev/wwMDP8bgAAApgAM9u2flc0AAAAASUVORK5CYII=';

// Writes the picture into the home's folder and answers its path.
export function writePicture(home, name = 'picture.png') {
  const file = path.join(home.dir, name);
  fs.writeFileSync(file, Buffer.from(PICTURE, 'base64'));
  return file;
}

// The editor started with that picture open and drawn into its interface.
export async function startWithPicture() {
  const home = freshHome();
  const editor = await Editor.start({ home, args: [writePicture(home)] });
  await editor.waitForInterface();
  await waitFor(() => editor.exec('return quillavent.getCurrentDoc()?.name'), { what: 'the picture' });
  return editor;
}
