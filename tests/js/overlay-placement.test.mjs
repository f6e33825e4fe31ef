// Where a floating menu goes in the window: inside it, 4 pixels from every
// edge, opening to the left of its row when the right has no room, and
// scrolling when it is taller than the window.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { placeInWindow } from '../../src/ui/shell/overlay-manager.js';

const view = { width: 960, height: 600 };
const cases = [
  ['a menu that fits stays where it was asked', { x: 100, y: 50 }, [200, 300], [100, 50, '']],
  ['a submenu with no room on the right opens left of its row', { x: 850, y: 50, openLeftX: 600 }, [200, 300], [400, 50, '']],
  ['without a row to open beside, it moves left', { x: 850, y: 50 }, [200, 300], [756, 50, '']],
  ['one kept left of an edge inside the window moves left of it', { x: 700, y: 50, maxRight: 880 }, [400, 300], [480, 50, '']],
  ['an edge past the window keeps the window’s margin', { x: 700, y: 50, maxRight: 2000 }, [400, 300], [556, 50, '']],
  ['opening left never leaves the left edge', { x: 850, y: 50, openLeftX: 300 }, [700, 100], [4, 50, '']],
  ['one that would leave the bottom moves up', { x: 10, y: 500 }, [200, 300], [10, 296, '']],
  ['one taller than the window gets its height less the margins', { x: 10, y: 300 }, [200, 992], [10, 4, '592px']],
  ['one pinned below its button scrolls in the room below', { x: 10, y: 32, pinToAnchorY: true }, [200, 992], [10, 32, '564px']],
  ['one pinned that fits keeps its height', { x: 10, y: 32, pinToAnchorY: true }, [200, 400], [10, 32, '']],
];
for (const [name, anchor, [offsetWidth, offsetHeight], [left, top, maxHeight]] of cases) {
  test(name, () => {
    const el = { style: { maxHeight: '12px' }, offsetWidth, offsetHeight };
    placeInWindow(el, anchor, view);
    assert.deepEqual([el.style.left, el.style.top, el.style.maxHeight], [`${left}px`, `${top}px`, maxHeight]);
  });
}
