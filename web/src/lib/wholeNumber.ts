/**
 * Number inputs for minutes and hours take whole numbers only: the agent refuses a fraction, and a
 * typed "10.5" or "7 dk" is read as its leading whole number instead of reaching it.
 */
export function wholeNumberText(text: string | undefined): string {
  return /\d+/.exec(text ?? '')?.[0] ?? '';
}

/**
 * Props for an antd InputNumber that holds a whole number. The input reads the parser's text as a
 * number itself (an empty text is no value), so the text is handed over as its number type.
 */
export const WHOLE_NUMBER = {
  precision: 0,
  step: 1,
  parser: wholeNumberText as unknown as (text: string | undefined) => number,
} as const;
