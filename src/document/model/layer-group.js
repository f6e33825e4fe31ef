// The layer tree rebuilt from a document's flat list. The list is in PSD order,
// bottom first, and a group is written as its end marker, then its children,
// then the group's own entry; so children here are bottom first too.
export class LayerGroup {
  constructor(layer = null, layerIndex = -1, parent = null) {
    this.layer = layer;
    this.layerIndex = layerIndex;
    this.parent = parent;
    this.children = [];
  }

  isRoot() {
    return this.parent === null;
  }
}

// Answers the root and, by layer index, the node of every entry that has one
// (group end markers have none). A group entry without its end marker is an
// empty group; end markers never closed give their children to the level above.
export function buildLayerTree(layers) {
  const root = new LayerGroup();
  const nodes = new Map();
  const open = [root];
  layers.forEach((layer, index) => {
    const top = open[open.length - 1];
    if (layer.isGroupEnd()) {
      const group = new LayerGroup(null, -1, top);
      top.children.push(group);
      open.push(group);
    } else if (layer.isGroup()) {
      let group;
      if (open.length > 1) {
        group = open.pop();
        group.layer = layer;
        group.layerIndex = index;
      } else {
        group = new LayerGroup(layer, index, root);
        root.children.push(group);
      }
      nodes.set(index, group);
    } else {
      const node = new LayerGroup(layer, index, top);
      top.children.push(node);
      nodes.set(index, node);
    }
  });
  while (open.length > 1) {
    const unclosed = open.pop();
    const siblings = unclosed.parent.children;
    for (const child of unclosed.children) child.parent = unclosed.parent;
    siblings.splice(siblings.indexOf(unclosed), 1, ...unclosed.children);
  }
  return { root, nodes };
}
