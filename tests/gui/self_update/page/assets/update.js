// Stands in for the web interface in the self-update test, as the parent's update check uses the
// agent: once shown, it asks check_for_update and, unless automatic updates are on (the agent then
// installs by itself), install_update. Every answer and every update event it hears is left in the
// store as a profile named "{what} {answer as JSON}" (progress events aside), where the test reads
// it from outside.
const bridge = window.webkit.messageHandlers.holvanta;
const call = (cmd, args = {}) => bridge.postMessage({ cmd, args });

let written = Promise.resolve();
const note = (what, value) => {
  const name = `${what} ${JSON.stringify(value === undefined ? null : value)}`;
  written = written.then(() => call('create_profile', { name, avatarUrl: null })).catch(() => {});
  return written;
};
const outcome = async (what, cmd) => {
  try {
    await note(what, await call(cmd));
    return true;
  } catch (error) {
    await note(`${what}-error`, String(error));
    return false;
  }
};

window.__holvantaEmit = (event, payload) => {
  if (event.startsWith('update-') && event !== 'update-progress') note(`event ${event}`, payload);
};

(async () => {
  await call('frontend_ready', { isExpired: false });
  const settings = await call('get_settings');
  if (!(await outcome('check', 'check_for_update'))) return;
  if (settings && settings.autoUpdate) return;
  await outcome('install', 'install_update');
})();
