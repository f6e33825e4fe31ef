// Sidebar plugins found on disk: asks the host for them and reads each one's
// entry page, scripts, style sheets and icon, one file after the other. Every
// file goes through `read_plugin_file`, which reads only files whose real path
// stays inside that plugin's own folder, so a link or a crafted path in a
// plugin's page cannot hand the plugin (untrusted code) any other file.
import { hasHostInvoke, invokeHost, toUint8Array } from '../../core/native-host.js';
import {
  attachPluginEntryHtml,
  buildSidebarPluginSpecFromDiscovery,
  bundleRelativePluginAssets,
  filterUnregisteredSidebarPluginSpecs,
  pluginDirectoryFromEntryPath,
  pluginIconMimeType,
} from './plugin-records.js';

export async function ensureSidebarPluginsDirectory() {
  if (!hasHostInvoke()) return null;
  try {
    const path = await invokeHost('ensure_plugins_directory');
    return typeof path === 'string' ? path : null;
  } catch (err) {
    console.error('Quillavent: failed to ensure plugins directory', err);
    return null;
  }
}

// The shell's asset-scheme URL of an absolute path, or the path itself.
export function convertPluginAssetUrl(absolutePath) {
  if (typeof absolutePath !== 'string' || absolutePath === '') return '';
  const convert = globalThis.window?.__QUILLAVENT__?.core?.convertFileSrc;
  return typeof convert === 'function' ? convert(absolutePath) : absolutePath;
}

const utf8 = new TextDecoder('utf-8');

// The file's text (malformed UTF-8 becomes U+FFFD), or null when the host
// refuses or cannot read it.
async function readPluginText(path) {
  try {
    return utf8.decode(toUint8Array(await invokeHost('read_plugin_file', { path })));
  } catch (err) {
    console.error('Quillavent: failed to read plugin file', path, err);
    return null;
  }
}

async function readPluginDataUrl(path) {
  try {
    const base64 = await invokeHost('read_plugin_file', { path, base64: true });
    return typeof base64 === 'string' && base64 !== '' ? `data:${pluginIconMimeType(path)};base64,${base64}` : null;
  } catch (err) {
    console.error('Quillavent: failed to read plugin file as data URL', path, err);
    return null;
  }
}

export async function hydrateDiscoveredPluginSpec(discovered) {
  const pluginDir = pluginDirectoryFromEntryPath(discovered.entryPath);
  const iconUrl = await readPluginDataUrl(discovered.iconPath);
  const spec = buildSidebarPluginSpecFromDiscovery(discovered, convertPluginAssetUrl);
  if (iconUrl) spec.icon = iconUrl;
  const page = await readPluginText(discovered.entryPath);
  if (page == null) return attachPluginEntryHtml(spec, null);
  return attachPluginEntryHtml(spec, await bundleRelativePluginAssets(page, pluginDir, readPluginText));
}

// The plugins in the host's order (by name); [] without a host or on failure.
export async function loadDiscoveredSidebarPlugins() {
  if (!hasHostInvoke()) return [];
  try {
    await ensureSidebarPluginsDirectory();
    const found = await invokeHost('discover_sidebar_plugins_command');
    if (!Array.isArray(found) || found.length === 0) return [];
    const specs = [];
    for (const discovered of found) {
      if (discovered && typeof discovered === 'object' && typeof discovered.id === 'string') {
        specs.push(await hydrateDiscoveredPluginSpec(discovered));
      }
    }
    return specs;
  } catch (err) {
    console.error('Quillavent: sidebar plugin discovery failed', err);
    return [];
  }
}

export function registerDiscoveredSidebarPlugins(rightSidebar, pluginSpecs) {
  const fresh = filterUnregisteredSidebarPluginSpecs(rightSidebar, pluginSpecs);
  if (fresh.length > 0) rightSidebar.registerRuntimePlugins(fresh);
}
