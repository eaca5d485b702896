// Stands in for the web interface in the whole-program test. Each step leaves a trace the test can
// see from outside: window "main" shown by frontend_ready, a toast window once that reply arrived,
// window "main" hidden again when the first "close-requested" reaches the page. At the next one the
// page allows quitting (no PIN is set), as the parent's PIN entry would, so the close after it ends
// the agent. When the store holds a profile named "heartbeat", the page logs it in and starts the
// timer, as a child starting a session would.
const bridge = window.webkit.messageHandlers.holvanta;
let closeRequests = 0;

window.__holvantaEmit = (event) => {
  if (event !== 'close-requested') return;
  closeRequests += 1;
  if (closeRequests === 1) bridge.postMessage({ cmd: 'hide_window', args: {} });
  else bridge.postMessage({ cmd: 'allow_quit', args: {} });
};

(async () => {
  const response = await fetch('/index.html');
  const policy = response.headers.get('content-security-policy') || '';
  if (!policy.startsWith("default-src 'self'; script-src 'self' 'sha256-")) return;
  const ready = await bridge.postMessage({ cmd: 'frontend_ready', args: { isExpired: false } });
  if (ready !== null) return;
  await bridge.postMessage({ cmd: 'show_overlay_notification', args: { title: 'ready', body: 'ok' } });
  const profiles = await bridge.postMessage({ cmd: 'get_profiles', args: {} });
  const child = (profiles || []).find((p) => p.name === 'heartbeat');
  if (!child) return;
  await bridge.postMessage({ cmd: 'login_profile', args: { profileId: child.id } });
  await bridge.postMessage({ cmd: 'start_timer', args: {} });
})();
