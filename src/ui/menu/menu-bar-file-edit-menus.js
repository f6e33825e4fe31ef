// The File and Edit menus: the program's file and edit commands, each one row.
import { get as t } from '../../core/i18n/locale.js';
import { KeyboardHandler as K } from '../../core/keyboard-handler.js';
import { getRecentFiles } from '../../core/recent-files.js';
import { UiCommand } from '../../core/ui-command.js';
import { Layer } from '../../document/model/layer.js';
import '../../document/model/layer-operations.js';
import { EventChannel, ToolId } from '../../document/model/routing-ids.js';
import { PuppetWarpTool } from '../../document/transform/puppet-warp-tool.js';
import { ActionDescUtil } from '../../features/scripting/action-desc.js';
import { AdjustFilterDialog } from '../dialogs/adjust-filter-dialog.js';
import { getFreeTransformActions, getFreeTransformMenuItems } from '../tool-options/free-transform-menu-data.js';
import {
  enabledWhen,
  hasSelectedPath,
  hasSelectionMask,
  isEditableForTools,
  menuWhenCanCopy,
  menuWhenCanCut,
  menuWhenCanPaste,
  menuWhenDocOpen,
} from './menu-bar-predicates.js';
import { branch, dialogAction, docAction, histAction, menuTop, row, toolModeAction, uiAction } from './menu-rows.js';
import { isMacOSHost } from './native-menu-layout.js';

// Save names what it saves into: a smart object's own document says so.
export function resolveSaveRowState(doc) {
  if (!doc) return { enabled: false, labelOverride: t('file.save') };
  return { enabled: true, labelOverride: doc.parentDocRef != null ? `${t('file.save')} (Smart Object)` : t('file.save') };
}

// The recent files, newest first, or one greyed placeholder row.
export function buildOpenRecentSubmenu() {
  const files = getRecentFiles();
  if (files.length === 0) {
    return [row({ name: 'file.recentEmpty', resolveRowState: () => ({ enabled: false }) }, uiAction(UiCommand.openRecentFile, { filePath: '' }))];
  }
  return files.map((f) => row({ name: f.name }, uiAction(UiCommand.openRecentFile, { filePath: f.path, fileName: f.name })));
}

export function buildFileMenu() {
  const mac = isMacOSHost();
  const rows = [
    row(
      { name: 'clipboard.new', title: 'dialogs.newProject', shortcut: [K.Alt, K.Ctrl, K.KeyN], opensDialog: true },
      dialogAction('newproject'),
    ),
    row({ name: 'file.open', shortcut: [K.Ctrl, K.KeyO], opensDialog: true }, uiAction(UiCommand.pickLocalFiles, { imagesOnly: true })),
    row({ name: 'file.openPlace', opensDialog: true }, uiAction(UiCommand.pickLocalFiles, { imagesOnly: true, openAsPlaced: true })),
    row({ name: 'file.openFromURL', opensDialog: true }, dialogAction('open_from_url')),
    branch({ name: 'file.openRecent', separatorAfter: true }, buildOpenRecentSubmenu()),
    row({ name: 'Save ...', shortcut: [K.Ctrl, K.KeyS], resolveRowState: resolveSaveRowState }, uiAction(UiCommand.saveOrCommitDocument)),
    row(
      { name: 'file.saveAs', shortcut: [K.Shift, K.Ctrl, K.KeyS], opensDialog: true, resolveRowState: menuWhenDocOpen },
      dialogAction('writefile', { adoptsDocumentFile: true }),
    ),
    branch({ name: 'file.export', separatorAfter: true, resolveRowState: menuWhenDocOpen }, [
      row(
        { name: 'file.exportAs', shortcut: [K.Alt, K.Shift, K.Ctrl, K.KeyS], opensDialog: true, resolveRowState: menuWhenDocOpen },
        dialogAction('writefile'),
      ),
      row({ name: 'file.exportLayers', opensDialog: true, resolveRowState: menuWhenDocOpen }, dialogAction('eassets')),
      row({ name: 'Export Color Lookup', opensDialog: true, resolveRowState: menuWhenDocOpen }, dialogAction('exlut')),
    ]),
    row({ name: 'file.fileInfo', opensDialog: true, resolveRowState: menuWhenDocOpen }, dialogAction('finfo')),
    row(
      { name: 'file.print', shortcut: [K.Ctrl, K.KeyP], opensDialog: true, separatorAfter: true, resolveRowState: menuWhenDocOpen },
      dialogAction('print'),
    ),
    row(mac ? { name: 'file.script' } : { name: 'file.script', separatorAfter: true }, dialogAction('script')),
  ];
  // On macOS quitting belongs to the application menu.
  if (!mac) rows.push(row({ name: 'file.exit' }, uiAction(UiCommand.exitApplication)));
  return menuTop('topMenu.file', rows);
}

// The last step can be faded, except while a free transform is under way.
function resolveFadeRowState(doc, appData) {
  return enabledWhen(!!doc && AdjustFilterDialog.canOpenFadeOnActiveLayers(doc) && appData?.activeToolId !== ToolId.TOOL_FREE_TRANSFORM);
}

const autoAlignAction = () => ({
  uf: 'align',
  actionDescriptor: {
    classID: 'null',
    null: ActionDescUtil.buildTargetRef('Lyr', true),
    Usng: { t: 'enum', v: { ADSt: 'ADSContent' } },
    alignToCanvas: { t: 'bool', v: false },
    Aply: { t: 'enum', v: { projection: 'Auto' } },
    vignette: { t: 'bool', v: false },
    radialDistort: { t: 'bool', v: false },
  },
});

export function buildEditMenu() {
  const history = (actionKind) => docAction(EventChannel.EVENT_HISTORY, { actionKind });
  const definePreset = (selectionExportKind) => uiAction(UiCommand.extractDocSelectionAsPreset, { selectionExportKind });
  const transformActions = getFreeTransformActions();
  const transform = getFreeTransformMenuItems().map((item, i) => row(item, transformActions[i]));
  return menuTop('topMenu.edit', [
    row({ name: 'edit.undoRedo', resolveRowState: menuWhenDocOpen }, history('h_undoredo')),
    row({ name: 'edit.stepForward', shortcut: [K.Shift, K.Ctrl, K.KeyZ], resolveRowState: menuWhenDocOpen }, history('h_stepfwd')),
    row(
      { name: 'edit.stepBackward', shortcut: [K.Ctrl, K.KeyZ], separatorAfter: true, resolveRowState: menuWhenDocOpen },
      history('h_stepbck'),
    ),
    row(
      { name: 'edit.fade', shortcut: [K.Shift, K.Ctrl, K.KeyF], opensDialog: true, separatorAfter: true, resolveRowState: resolveFadeRowState },
      dialogAction('afw_fade'),
    ),
    row({ name: 'clipboard.cut', shortcut: [K.Ctrl, K.KeyX], resolveRowState: menuWhenCanCut }, uiAction(UiCommand.cutPathsOrClearSelection)),
    row({ name: 'clipboard.copy', shortcut: [K.Ctrl, K.KeyC], resolveRowState: menuWhenCanCopy }, uiAction(UiCommand.clipboardCopyLayers)),
    row(
      { name: 'clipboard.copyMerged', shortcut: [K.Shift, K.Ctrl, K.KeyC], resolveRowState: menuWhenCanCopy },
      uiAction(UiCommand.clipboardCopyLayers, { copyMerged: true }),
    ),
    row({ name: 'clipboard.paste', shortcut: [K.Ctrl, K.KeyV], resolveRowState: menuWhenCanPaste }, uiAction(UiCommand.clipboardPasteLayers)),
    row(
      { name: 'edit.clear', shortcut: 'Delete', separatorAfter: true, resolveRowState: (doc) => enabledWhen(hasSelectionMask(doc)) },
      histAction({ uf: 'delete' }),
    ),
    row({ name: 'edit.fill', shortcut: [K.Shift, K.F5], opensDialog: true, resolveRowState: menuWhenDocOpen }, dialogAction('fill')),
    row(
      { name: 'layerEffects.stroke', opensDialog: true, separatorAfter: true, resolveRowState: menuWhenDocOpen },
      dialogAction('stroke'),
    ),
    row(
      { name: 'tools.contentAwareScale', resolveRowState: (doc) => enabledWhen(isEditableForTools(doc)) },
      toolModeAction(ToolId.TOOL_CONTENT_AWARE_SCALE),
    ),
    row(
      { name: 'tools.puppetWarp', resolveRowState: (doc) => enabledWhen(!!doc && PuppetWarpTool.canActivatePuppetWarp(doc)) },
      docAction(EventChannel.EVENT_SMART_FILTER, { actionKind: 'start', operationId: 'rigidTransform' }),
    ),
    row(
      { name: 'tools.freeTransform', shortcut: [K.Alt, K.Ctrl, K.KeyT], resolveRowState: menuWhenDocOpen },
      toolModeAction(ToolId.TOOL_FREE_TRANSFORM),
    ),
    branch({ name: 'edit.transform', resolveRowState: menuWhenDocOpen }, transform),
    row({ name: 'edit.autoAlign', resolveRowState: menuWhenDocOpen }, histAction(autoAlignAction())),
    row(
      { name: 'edit.autoBlend', separatorAfter: true, resolveRowState: menuWhenDocOpen },
      docAction(EventChannel.EVENT_DOCUMENT, { actionKind: Layer.autoBlendLayers }),
    ),
    branch({ name: 'properties.defineNew' }, [
      row({ name: 'properties.pattern', resolveRowState: menuWhenDocOpen }, definePreset(0)),
      row({ name: 'panels.brush', resolveRowState: menuWhenDocOpen }, definePreset(1)),
      row({ name: 'tools.customShape', resolveRowState: (doc) => enabledWhen(hasSelectedPath(doc)) }, definePreset(2)),
    ]),
    row({ name: 'properties.preferences', shortcut: [K.Ctrl, K.KeyK], opensDialog: true }, dialogAction('preferences')),
    row({ name: 'file.resourceManager', opensDialog: true }, dialogAction('resmgr')),
  ]);
}
