// The icon set: one SVG per id under the icon folder ("tools/zoom").
const folder = () => (typeof BINDB === 'object' && BINDB?.icons) || 'assets/icons/';

const safeId = (iconId) => String(iconId ?? '').replace(/[^a-z0-9/_-]/gi, '');

export function iconUrl(iconId) {
  return `${folder()}${safeId(iconId)}.svg`;
}

export function iconImgHtml(iconId, size = 16, className = '') {
  const cls = className ? `qv-icon ${className}` : 'qv-icon';
  const px = Math.max(1, Math.trunc(Number(size)) || 16);
  return `<img class="${cls.replace(/"/g, '')}" src="${iconUrl(iconId)}" width="${px}" height="${px}" alt="" draggable="false">`;
}
