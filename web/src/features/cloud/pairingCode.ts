/** The pairing code as the family account hands it out, and how a refusal is worded. */

/** Shorter codes are refused before the agent is asked; the code box takes no more than the maximum. */
export const MIN_CODE_LENGTH = 6;
export const MAX_CODE_LENGTH = 8;

/** The language key that words a refused pairing; the agent's own text is never shown. */
export function pairingErrorKey(error: string | null | undefined): string {
  return (error ?? '').includes('Invalid pairing code') ? 'cloud.pairing.invalidCode' : 'cloud.pairing.error';
}
