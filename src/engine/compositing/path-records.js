// Knot points of path records (types 1, 2, 4 and 5: cp1, anchor, anchorOut).
import { getEngine } from '../../core/wasm-engine.js';

const POINTS = ['cp1', 'anchor', 'anchorOut'];

// Flat x, y list of every knot's three points, in record order.
export function flattenPathKnotCoords(pathRecords) {
  return getEngine().flattenPathKnotCoords(pathRecords);
}

// Maps those points through a Matrix2D in place (the point objects are kept).
export function transformPathRecordCoords(pathRecords, matrix) {
  const mapped = getEngine().transformPathRecordCoords(pathRecords, matrix);
  mapped.forEach((record, i) => {
    for (const key of POINTS) {
      if (record[key] && pathRecords[i][key]) Object.assign(pathRecords[i][key], record[key]);
    }
  });
  return pathRecords;
}
