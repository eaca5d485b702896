/** What a parent PIN and the secret question are: six digits, and one of the questions offered at set-up. */

export const PIN_LENGTH = 6;

/** The questions offered at set-up, in their order; the key is what the agent stores. */
export const SECRET_QUESTIONS = ['pet', 'school', 'city', 'book', 'movie'] as const;

/** The message key for what is wrong with an entered PIN (or with its confirmation of `chosen`), or null. */
export function pinProblem(entered: string, chosen?: string): 'pin.setup.mustBe6Digits' | 'pin.setup.mismatch' | null {
  if (entered.length !== PIN_LENGTH) return 'pin.setup.mustBe6Digits';
  if (chosen !== undefined && entered !== chosen) return 'pin.setup.mismatch';
  return null;
}
