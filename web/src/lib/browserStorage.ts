/**
 * The few browser-storage keys the interface keeps. Storage may be unavailable or full; every
 * access is guarded so a storage failure never breaks a page.
 */

export const INSTALL_ID_KEY = 'holvanta-install-id';
export const FEEDBACK_EMAIL_KEY = 'holvanta-feedback-email';
export const MANUAL_STOP_KEY = 'manualStop';
export const funnelKey = (event: string) => `holvanta-funnel-${event}`;

export function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    /* storage unavailable: nothing to keep */
  }
}

function newInstallId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID().replace(/-/g, '');
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function getInstallId(): string {
  const existing = readLocal(INSTALL_ID_KEY);
  if (existing) return existing;
  const id = newInstallId();
  writeLocal(INSTALL_ID_KEY, id);
  return id;
}

export function isManualStop(): boolean {
  try {
    return window.sessionStorage.getItem(MANUAL_STOP_KEY) === 'true';
  } catch {
    return false;
  }
}

export function setManualStop(on: boolean): void {
  try {
    if (on) window.sessionStorage.setItem(MANUAL_STOP_KEY, 'true');
    else window.sessionStorage.removeItem(MANUAL_STOP_KEY);
  } catch {
    /* storage unavailable */
  }
}

export function clearAllStorage(): void {
  try {
    window.sessionStorage.clear();
  } catch {
    /* ignore */
  }
  try {
    window.localStorage.clear();
  } catch {
    /* ignore */
  }
}
