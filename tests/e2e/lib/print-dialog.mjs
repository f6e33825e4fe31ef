// The print dialog's controls as a user reaches them through WebDriver. The
// editor is read when a control is used, so a test can start it later.
export function printDialogControls(currentEditor) {
  // The first element matching a CSS selector, or an XPath when the locator
  // starts with "/".
  const element = async (locator) => {
    const editor = currentEditor();
    const using = locator.startsWith('/') ? 'xpath' : 'css selector';
    const el = await editor.driver.request('POST', `${editor.session}/element`, { using, value: locator });
    return Object.values(el)[0];
  };
  const clickOn = async (locator) => {
    const editor = currentEditor();
    return editor.driver.request('POST', `${editor.session}/element/${await element(locator)}/click`, {});
  };
  // The labelled control of the settings column whose label reads `label`.
  const field = (label) => `//div[contains(@class,"print-workspace")]//label[span[@class="qv-control-label" and text()="${label}"]]`;
  const choose = (label, option) => clickOn(`${field(label)}//option[text()="${option}"]`);
  const type = async (label, text) => {
    const editor = currentEditor();
    const id = await element(`${field(label)}//input`);
    await editor.driver.request('POST', `${editor.session}/element/${id}/clear`, {});
    await editor.driver.request('POST', `${editor.session}/element/${id}/value`, { text });
  };
  return { element, clickOn, field, choose, type };
}
