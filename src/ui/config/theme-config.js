// The six themes; their colours live in the style sheet under data-theme.
export const ThemeConfig = Object.freeze({
  themes: Object.freeze([
    Object.freeze({ name: 'Midnight', id: 'midnight', dark: true }),
    Object.freeze({ name: 'Anthracite', id: 'anthracite', dark: true }),
    Object.freeze({ name: 'Slate', id: 'slate', dark: true }),
    Object.freeze({ name: 'Pearl', id: 'pearl', dark: false }),
    Object.freeze({ name: 'Aubergine', id: 'aubergine', dark: true }),
    Object.freeze({ name: 'Ocean', id: 'ocean', dark: true }),
  ]),
});

export function clampThemeIndex(index) {
  const i = Math.trunc(Number(index));
  return Number.isFinite(i) && i >= 0 && i < ThemeConfig.themes.length ? i : 0;
}

export function applyTheme(index, root = document.body) {
  const theme = ThemeConfig.themes[clampThemeIndex(index)];
  root.dataset.theme = theme.id;
  root.classList.toggle('qv-theme-light', !theme.dark);
  return theme;
}
