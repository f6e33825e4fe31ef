// The Select menu; with includeFreeTransformShortcut it is also the selection
// tools' right-click menu, which offers Free Transform before Save Selection.
import { KeyboardHandler as K } from '../../core/keyboard-handler.js';
import { SelectTool } from '../../document/tools/select-tool.js';
import { ToolId } from '../../document/model/routing-ids.js';
import { enabledWhen, firstSelectedLayer, menuWhenHasSelection } from './menu-bar-predicates.js';
import { branch, dialogAction, docAction, histAction, insertRow, menuTop, row, toolModeAction } from './menu-rows.js';

function quickMaskRowState(doc) {
  if (!doc) return { enabled: false, checked: false };
  return { enabled: true, checked: doc.getQuickMask() != null };
}

export function buildSelectMenu(includeFreeTransformShortcut) {
  const modify = (name, route, shortcut) =>
    row({ name, opensDialog: true, resolveRowState: menuWhenHasSelection, ...(shortcut ? { shortcut } : {}) }, dialogAction(route));
  const rows = [
    row({ name: 'select.all', shortcut: [K.Ctrl, K.KeyA] }, histAction(SelectTool.buildSelectAllAction(true))),
    row({ name: 'select.deselect', shortcut: [K.Ctrl, K.KeyD], resolveRowState: menuWhenHasSelection }, histAction(SelectTool.buildSelectAllAction(false))),
    row(
      { name: 'select.inverse', shortcut: [K.Shift, K.Ctrl, K.KeyI], separatorAfter: true, resolveRowState: menuWhenHasSelection },
      histAction({ uf: 'inverse' }),
    ),
    row(
      {
        name: 'select.refineEdge',
        opensDialog: true,
        separatorAfter: true,
        resolveRowState: (doc) => {
          const layer = firstSelectedLayer(doc);
          return enabledWhen(!!layer && !layer.rect.isEmpty());
        },
      },
      dialogAction('redge'),
    ),
    row({ name: 'select.colourRange', opensDialog: true }, dialogAction('crange')),
    branch({ name: 'select.modify', separatorAfter: true }, [
      modify('select.border', 'sel_border'),
      modify('styleOptions.bevelTechnique.smooth', 'sel_smoothness'),
      modify('select.expand', 'sel_expand'),
      modify('select.contract', 'sel_contract'),
      modify('select.feather', 'sel_feather', 'Shift+F6'),
    ]),
    row({ name: 'select.transformSelection', separatorAfter: true, resolveRowState: menuWhenHasSelection }, toolModeAction(ToolId.TOOL_WARP)),
    row(
      { name: 'layer.quickMaskMode', shortcut: [K.KeyQ], separatorAfter: true, resolveRowState: quickMaskRowState },
      docAction(ToolId.TOOL_RECT_SELECT, { actionKind: 'qmask' }),
    ),
    row(
      { name: 'Save Selection' },
      histAction({
        uf: 'duplicate',
        actionDescriptor: { classID: 'null', null: { t: 'obj ', v: [{ t: 'prop', v: { classID: 'Chnl', keyID: 'fsel' } }] } },
      }),
    ),
  ];
  if (includeFreeTransformShortcut) {
    insertRow(rows, rows.length - 1, row({ name: 'tools.freeTransform', shortcut: [K.Alt, K.Ctrl, K.KeyT] }, toolModeAction(ToolId.TOOL_FREE_TRANSFORM)));
  }
  return menuTop('topMenu.select', rows);
}
