// Stands in for the web interface in the whole-program test. Each step leaves a trace the test can
// see from outside: window "main" shown by frontend_ready, a toast window once that reply arrived,
// window "main" hidden again when the first "close-requested" reaches the page. At the next one the
// page allows quitting (no PIN is set), as the parent's PIN entry would, so the close after it ends
// the agent. When the store holds a profile named "heartbeat", the page logs it in and starts the
// timer, as a child starting a session would; it never counts, and records each
// "daily-state-changed" it hears as a profile named "seen daily-state-changed {payload}"; at
// "expired" it puts the window in overlay mode, as the interface's expiry view does. When it
// holds one named "locked", the page puts the window in overlay mode as soon as it has reported
// ready, as the interface's lock screen does on arrival, and each "close-requested" takes it out
// of overlay mode or back in. When it
// holds one named "blocker", the page blocks xterm and xeyes before anything else and, once
// "blocked-app-killed" names xterm and the rule's name, turns start at login on, which leaves the
// autostart entry behind. When one is named "secrets {url}",
// the page sets the parent's PIN and secret answer, enters both, pairs with a code against
// the backend at the url, runs a sync and records the replies as a profile named "secrets-result
// {json}"; the PIN and the answer are the ones the secrets test searches for. When one is named
// "writer", the page writes the store five times on the main thread (mark_planned_exit) at each
// "close-requested", before it answers it. It keeps its progress
// (no secret) in the web view's local storage and IndexedDB, so that their folders exist to search.
// The overlay windows' own pages are not part of this stand-in, so they are served this page too:
// only the main window acts, or every toast would open the next one.
if (/\/(index\.html)?$/.test(window.location.pathname)) {
  const bridge = window.webkit.messageHandlers.holvanta;
  let closeRequests = 0;
  let writer = false;
  let lockScreen = null; // whether the lock screen's overlay mode is on; null: no lock screen

  window.__holvantaEmit = (event, payload) => {
    if (event === 'daily-state-changed') {
      bridge.postMessage({ cmd: 'create_profile', args: { name: `seen ${event} ${payload}`, avatarUrl: null } });
      if (payload === 'expired') bridge.postMessage({ cmd: 'set_overlay_mode', args: { enable: true } });
      return;
    }
    const killed = event === 'blocked-app-killed' && payload;
    if (killed && payload.app_id === 'mac:bundle:xterm' && payload.display_name === 'Terminal') {
      bridge.postMessage({ cmd: 'set_autostart', args: { enable: true } });
      return;
    }
    if (event !== 'close-requested') return;
    if (writer) {
      for (let i = 0; i < 5; i += 1) {
        bridge.postMessage({ cmd: 'mark_planned_exit', args: { planned: false } }).catch(() => {});
      }
    }
    if (lockScreen !== null) {
      lockScreen = !lockScreen;
      bridge.postMessage({ cmd: 'set_overlay_mode', args: { enable: lockScreen } });
      return;
    }
    closeRequests += 1;
    if (closeRequests === 1) bridge.postMessage({ cmd: 'hide_window', args: {} });
    else bridge.postMessage({ cmd: 'allow_quit', args: {} });
  };

  const secretFlows = async (url) => {
    const reply = async (cmd, args) => {
      try {
        return await bridge.postMessage({ cmd, args });
      } catch (e) {
        return { error: String(e) };
      }
    };
    const pin = '905318';
    const answer = 'marmalade-otter';
    const code = 'K7Q2M9';
    const result = {};
    result.setup = await reply('setup_pin', { pin, secretQuestion: 'First pet?', secretAnswer: answer });
    result.pin = await reply('verify_pin_cmd', { pin });
    result.answer = await reply('verify_secret_answer', { answer });
    result.pairing = await reply('pair_device', {
      request: { code, supabaseUrl: url, supabaseAnonKey: 'anon-test-key' },
    });
    result.sync = await reply('sync_with_cloud', {});
    localStorage.setItem('holvanta-secrets-progress', 'synced');
    await new Promise((resolve) => {
      const open = indexedDB.open('holvanta-secrets', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('progress');
      open.onerror = () => resolve();
      open.onsuccess = () => {
        const tx = open.result.transaction('progress', 'readwrite');
        tx.objectStore('progress').put('synced', 'flows');
        tx.oncomplete = () => resolve();
        tx.onerror = () => resolve();
      };
    });
    await reply('create_profile', { name: 'secrets-result ' + JSON.stringify(result), avatarUrl: null });
  };

  (async () => {
    const response = await fetch('/index.html');
    const policy = response.headers.get('content-security-policy') || '';
    if (!policy.startsWith("default-src 'self'; script-src 'self' 'sha256-")) return;
    const profiles = await bridge.postMessage({ cmd: 'get_profiles', args: {} });
    const named = (name) => (profiles || []).find((p) => p.name === name);
    writer = Boolean(named('writer'));
    if (named('blocker')) {
      const rules = [
        { app_id: 'mac:bundle:xterm', display_name: 'Terminal', mode: 'block' },
        { app_id: 'mac:bundle:xeyes', display_name: 'Eyes', mode: 'block' },
      ];
      await bridge.postMessage({ cmd: 'apply_restrictions', args: { rules } });
    }
    const ready = await bridge.postMessage({ cmd: 'frontend_ready', args: { isExpired: false } });
    if (ready !== null) return;
    if (named('locked')) {
      lockScreen = true;
      await bridge.postMessage({ cmd: 'set_overlay_mode', args: { enable: true } });
      return;
    }
    const secrets = (profiles || []).find((p) => p.name.startsWith('secrets '));
    if (secrets) {
      await secretFlows(secrets.name.slice('secrets '.length));
      return;
    }
    await bridge.postMessage({ cmd: 'show_overlay_notification', args: { title: 'ready', body: 'ok' } });
    const child = named('heartbeat');
    if (!child) return;
    await bridge.postMessage({ cmd: 'login_profile', args: { profileId: child.id } });
    await bridge.postMessage({ cmd: 'start_timer', args: {} });
  })();
}
