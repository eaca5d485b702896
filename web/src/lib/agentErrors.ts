/** Reading the agent's error texts: the interface looks for known codes, never parses objects. */

const PIN_LOCKED = /pin_locked:(\d+)/;

/** Seconds left of a PIN lock-out named anywhere in the text, or null. */
export function pinLockedSeconds(text: string): number | null {
  const match = PIN_LOCKED.exec(text);
  return match ? Number(match[1]) : null;
}

export const SYNC_ALREADY_RUNNING = 'Sync already in progress';

/** The agent's error codes that the interface words itself, with the language text of each. */
const CODE_TEXTS: ReadonlyArray<readonly [string, string]> = [
  ['profile_name_taken', 'errors.profileNameTaken'],
  ['profile_name_blank', 'errors.profileNameBlank'],
];

/**
 * The language key that words an agent error: the known code's own text, else `errors.generic`.
 * A page never shows the agent's raw text.
 */
export function agentErrorKey(error: unknown): string {
  const text = String(error);
  return CODE_TEXTS.find(([code]) => text.includes(code))?.[1] ?? 'errors.generic';
}
