// Answering the host's GTK file chooser as a user does: find it by its title,
// type the path and press Return.
import { waitFor } from './editor.mjs';

const shownWindow = async (editor, title) =>
  (await editor.x('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).catch(() => '')).trim().split('\n')[0];

// Open Image takes the path in its location bar (Ctrl+L); Save in its name
// field, whose proposed name Ctrl+A selects for replacing. Without a file,
// Return takes what the dialog proposes.
export async function answerFileChooser(editor, title, file = null) {
  const dialog = await waitFor(() => shownWindow(editor, title), { what: `the ${title} dialog` });
  await editor.x('xdotool', 'windowfocus', '--sync', dialog);
  if (file !== null) {
    await editor.x('xdotool', 'key', '--clearmodifiers', '--delay', '50', title === 'Save' ? 'ctrl+a' : 'ctrl+l');
    await editor.x('xdotool', 'type', '--delay', '10', file);
  }
  // The chooser's completion pop-up can swallow a Return typed right after a
  // path, so Return is pressed again while the dialog stays. Only then: once it
  // has closed, a Return would press whatever the editor has focused.
  for (let i = 0; i < 10 && (await shownWindow(editor, title)); i++) {
    await editor.x('xdotool', 'key', '--clearmodifiers', 'Return').catch(() => {});
    await waitFor(async () => !(await shownWindow(editor, title)), { timeout: 3000 }).catch(() => {});
  }
  if (await shownWindow(editor, title)) throw new Error(`the ${title} dialog did not close`);
}
