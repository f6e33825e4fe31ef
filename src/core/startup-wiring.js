// Joins the layers at start-up: every module that registers itself with the
// shell (commands, tools, trackers, dialogs, menus) is imported from here, so
// importing this one module wires the whole editor before the controller starts.
import '../ui/shell/shell-commands.js';
import '../ui/shell/app-controller-documents.js';
import '../ui/panels/plugin-panel.js';
import '../ui/dialogs/print-dialog.js';
import '../ui/menu/menu-service.js';
import '../ui/shell/preset-libraries.js';
import '../ui/shell/document-targets.js';
import '../ui/shell/app-controller-keys.js';
import '../ui/shell/tool-activation.js';
import '../ui/shell/preset-export.js';
import '../ui/shell/action-replay.js';
import '../ui/panels/brush-panel.js';
import '../ui/panels/swatches-panel.js';
import '../ui/panels/actions-panel.js';
import '../ui/shell/font-files.js';
import '../ui/dialogs/resource-manager-dialog.js';
import '../ui/dialogs/script-dialog.js';
import '../ui/shell/editing-targets.js';
import '../ui/shell/document-save.js';
import '../ui/dialogs/write-file-dialog.js';
import '../ui/dialogs/new-document-dialog.js';
import '../ui/dialogs/fill-dialog.js';
import '../ui/dialogs/document-size-dialogs.js';
import '../ui/dialogs/file-info-dialog.js';
import '../ui/dialogs/fade-dialog.js';
import '../ui/dialogs/numeric-dialog.js';
import '../ui/dialogs/preferences-dialog.js';
import '../ui/dialogs/shortcuts-dialog.js';
import '../ui/dialogs/open-url-dialog.js';
