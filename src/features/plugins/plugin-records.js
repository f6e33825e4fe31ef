// The pure rules of sidebar plugins: the panel record made from a discovery
// record, its panel id, and the inlining of an entry page's relative scripts
// and style sheets (the page runs from `srcdoc` in an opaque origin, where it
// could not load them itself).

const NOT_BUNDLABLE_PREFIXES = ['http:', 'https:', '//', 'data:', 'blob:', 'asset:'];

const ICON_MIME_TYPES = Object.freeze({
  svg: 'image/svg+xml',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
});

const slashes = (path) => String(path ?? '').replace(/\\/g, '/');

// The folder of the entry page, which its relative paths start from.
export function pluginDirectoryFromEntryPath(entryPath) {
  const path = slashes(entryPath);
  const cut = path.lastIndexOf('/');
  return cut < 0 ? '' : path.slice(0, cut);
}

// Whether a path the page names is a file of the plugin's own folder.
export function isBundlableRelativePluginPath(relativePath) {
  if (typeof relativePath !== 'string' || relativePath === '') return false;
  const lower = relativePath.toLowerCase();
  if (NOT_BUNDLABLE_PREFIXES.some((p) => lower.startsWith(p))) return false;
  const path = slashes(relativePath);
  return !path.startsWith('/') && !path.split('/').includes('..');
}

export function joinPluginDirectoryPath(pluginDirPath, relativePath) {
  if (!isBundlableRelativePluginPath(relativePath)) return null;
  const dir = slashes(pluginDirPath).replace(/\/$/, '');
  return `${dir}/${slashes(relativePath).replace(/^\.\//, '')}`;
}

// The icon's type by the text after the last "." of its path.
export function pluginIconMimeType(path) {
  const text = String(path ?? '');
  const dot = text.lastIndexOf('.');
  if (dot < 0) return 'application/octet-stream';
  return ICON_MIME_TYPES[text.slice(dot + 1).toLowerCase()] ?? 'application/octet-stream';
}

// Replaces every occurrence of each matched element, reading each distinct
// element's file once; `build(match, text)` makes the replacement.
async function inlineMatches(html, pattern, pluginDirPath, readTextFile, pathOf, build) {
  let page = html;
  const seen = new Set();
  for (const match of html.matchAll(pattern)) {
    const element = match[0];
    if (seen.has(element)) continue;
    seen.add(element);
    const path = joinPluginDirectoryPath(pluginDirPath, pathOf(match));
    if (path == null) continue;
    let text;
    try {
      text = await readTextFile(path);
    } catch {
      text = null;
    }
    if (typeof text !== 'string') continue;
    page = page.split(element).join(build(match, text));
  }
  return page;
}

// <script ... src="path" ...></script> with only white space inside.
const SCRIPT_PATTERN = /<script([^>]*?)\ssrc=(["'])((?:(?!\2)[^>])*)\2([^>]*)>\s*<\/script>/gi;

export function inlineRelativePluginScripts(entryHtml, pluginDirPath, readTextFile) {
  return inlineMatches(String(entryHtml ?? ''), SCRIPT_PATTERN, pluginDirPath, readTextFile, (m) => m[3],
    (m, text) => `<script${m[1]}${m[4]}>\n${text}\n</script>`);
}

const LINK_PATTERN = /<link\b[^>]*?\shref=(["'])((?:(?!\1)[^>])*)\1[^>]*>/gi;
const STYLESHEET_REL = /\srel=(["'])stylesheet\1/i;

// <link ... href="path" ...> with rel="stylesheet"; other links stay.
export function inlineRelativePluginStylesheets(entryHtml, pluginDirPath, readTextFile) {
  return inlineMatches(String(entryHtml ?? ''), LINK_PATTERN, pluginDirPath, readTextFile,
    (m) => (STYLESHEET_REL.test(m[0]) ? m[2] : null), (m, text) => `<style>\n${text}\n</style>`);
}

// Scripts first, then style sheets.
export async function bundleRelativePluginAssets(entryHtml, pluginDirPath, readTextFile) {
  const withScripts = await inlineRelativePluginScripts(entryHtml, pluginDirPath, readTextFile);
  return inlineRelativePluginStylesheets(withScripts, pluginDirPath, readTextFile);
}

// The panel record of a discovery record; `toAssetUrl` turns an absolute path
// into the shell's URL for it.
export function buildSidebarPluginSpecFromDiscovery(discovered, toAssetUrl = (path) => path) {
  const d = discovered ?? {};
  return {
    id: d.id,
    name: d.name,
    url: toAssetUrl(d.entryPath),
    icon: toAssetUrl(d.iconPath),
    width: d.width,
    height: d.height,
    themed: d.themed === true,
  };
}

// A copy of the panel record with the bundled page (none when it could not be read);
// every plugin found on disk is sandboxed.
export function attachPluginEntryHtml(spec, html) {
  const out = { ...spec };
  if (typeof html === 'string') out.html = html;
  else delete out.html;
  out.sandboxed = true;
  return out;
}

// What a plugin's page may load: its own inline code and styles, data and
// blob URLs and the web, but nothing through the editor's schemes (its page
// files, the files it may read, its commands), and no frames, workers or
// plug-ins that would start a document without this policy.
export const PLUGIN_CONTENT_POLICY = [
  "default-src https: data: blob: 'unsafe-inline' 'unsafe-eval'",
  "frame-src 'none'",
  "child-src 'none'",
  "worker-src 'none'",
  "object-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

// Leading comments and the doctype stay first, or the page would change
// rendering mode; nothing of the plugin's comes before the policy.
const PAGE_PROLOGUE = /^(?:\s*<!--[\s\S]*?-->)*\s*<!doctype[^>]*>/i;

// The page as the plugin frame is given it, with the policy as its first element.
export function withPluginContentPolicy(html) {
  const page = String(html ?? '');
  const meta = `<meta http-equiv="Content-Security-Policy" content="${PLUGIN_CONTENT_POLICY}">`;
  const prologue = PAGE_PROLOGUE.exec(page)?.[0] ?? '';
  return prologue + meta + page.slice(prologue.length);
}

export function resolveSidebarPluginPanelId(spec) {
  const id = spec?.id;
  return `plg_${id != null && id !== '' ? id : spec?.name}`;
}

// The specs whose panel id the sidebar does not hold yet.
export function filterUnregisteredSidebarPluginSpecs(rightSidebar, pluginSpecs) {
  if (!rightSidebar || !Array.isArray(pluginSpecs) || pluginSpecs.length === 0) return [];
  return pluginSpecs.filter((spec) => !rightSidebar.findEntryByPanelId(resolveSidebarPluginPanelId(spec)));
}
