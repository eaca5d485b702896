/**
 * Number inputs for minutes and hours take whole numbers only: the agent refuses a fraction, and a
 * typed "10.5" or "7 dk" is read as its leading whole number instead of reaching it.
 */
export function wholeNumberText(text: string | undefined): string {
  return /\d+/.exec(text ?? '')?.[0] ?? '';
}

/** Props for an antd InputNumber that holds a whole number. */
export const WHOLE_NUMBER = { precision: 0, step: 1, parser: wholeNumberText } as const;
