// A sidebar panel that hosts one plugin page in a frame, and the wiring that
// makes the editor find plugins at start-up and answer their messages.
import { makeElement } from '../../core/dom.js';
import { handlePluginIpcMessage, isPluginIpcMessage, PLUGIN_FRAME_ATTRIBUTE } from '../../features/plugins/plugin-host-ipc.js';
import { loadDiscoveredSidebarPlugins, registerDiscoveredSidebarPlugins } from '../../features/plugins/plugin-loader.js';
import { resolveSidebarPluginPanelId, withPluginContentPolicy } from '../../features/plugins/plugin-records.js';
import { setPluginPanelSupport } from '../layout/right-sidebar.js';
import { provideService, registerLaunchStep } from '../shell/app-extensions.js';
import { BaseTool } from '../widgets/base-tool.js';

export class PluginPanel extends BaseTool {
  constructor(pluginDef, panelId) {
    if (!pluginDef) {
      super();
      return;
    }
    super(pluginDef.name, false, pluginDef.icon || null, panelId, pluginDef.themed === true);
    this.pluginDef = pluginDef;
    const frame = makeElement('iframe', 'padded');
    frame.setAttribute(PLUGIN_FRAME_ATTRIBUTE, '');
    // Set before the page: a sandbox given later applies only to the next load.
    // Scripts alone: no same-origin, forms, pop-ups or top navigation.
    if (pluginDef.sandboxed) frame.setAttribute('sandbox', 'allow-scripts');
    frame.setAttribute('style', PluginPanel.buildIframeSizeStyle(pluginDef));
    // A sandboxed page also gets a policy that keeps it from the editor's schemes.
    if (typeof pluginDef.html === 'string') frame.srcdoc = pluginDef.sandboxed ? withPluginContentPolicy(pluginDef.html) : pluginDef.html;
    else if (pluginDef.url) frame.src = pluginDef.url;
    this.frame = frame;
    this.panelBody.append(frame);
  }

  // A plugin's name is shown as written: looked up in the string tables, a
  // name such as "panels.layers" would pose as a built-in panel.
  get title() {
    return String(this.name ?? '');
  }

  get literalTitle() {
    return true;
  }

  static buildIframeSizeStyle(spec) {
    return `width:${spec.width}px; height:${spec.height}px`;
  }

  // The editor's outgoing embed messages, while the frame is in the page.
  broadcastMessage(payload) {
    if (!this.frame?.isConnected) return;
    try {
      this.frame.contentWindow?.postMessage(payload, '*');
    } catch (err) {
      console.error('Quillavent: could not pass a message to a plugin', err);
    }
  }
}

setPluginPanelSupport({
  createPanel: (spec, panelId) => new PluginPanel(spec, panelId),
  resolvePanelId: resolveSidebarPluginPanelId,
});

provideService('plugins', { isPluginIpcMessage, handlePluginIpcMessage });

// Discovery only reads the plugins folder, so it is under way while the page
// starts; the plugins join the sidebar at their step.
let discovery = null;
registerLaunchStep('read', () => {
  discovery = loadDiscoveredSidebarPlugins();
});
registerLaunchStep('plugins', async (controller) => {
  const found = discovery ?? loadDiscoveredSidebarPlugins();
  discovery = null;
  registerDiscoveredSidebarPlugins(controller.rightSidebar, await found);
});
