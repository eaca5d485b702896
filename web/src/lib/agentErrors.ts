/** Reading the agent's error texts: the interface looks for known codes, never parses objects. */

const PIN_LOCKED = /pin_locked:(\d+)/;

/** Seconds left of a PIN lock-out named anywhere in the text, or null. */
export function pinLockedSeconds(text: string): number | null {
  const match = PIN_LOCKED.exec(text);
  return match ? Number(match[1]) : null;
}

export const SYNC_ALREADY_RUNNING = 'Sync already in progress';
