// A small picture for the menu tests to open: a 3 × 2 RGBA PNG with one
// half-transparent pixel.
import fs from 'node:fs';
import path from 'node:path';

const PICTURE =
  'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAIElEQVR42mM4ISf3X+4EEMud+M/w69ev/wwMDP8bgAAApgAM9u2flc0AAAAASUVORK5CYII=';

// Writes the picture into the home's folder and answers its path.
export function writePicture(home, name = 'picture.png') {
  const file = path.join(home.dir, name);
  fs.writeFileSync(file, Buffer.from(PICTURE, 'base64'));
  return file;
}
