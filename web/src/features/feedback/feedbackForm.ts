/** What the feedback form sends and how it checks the address before the agent does. */

export const FEEDBACK_CATEGORIES = ['suggestion', 'bug', 'question', 'other'] as const;
export type Category = (typeof FEEDBACK_CATEGORIES)[number];

/** The agent's refusals that have a text of their own. */
export const KNOWN_ERRORS = ['not_paired', 'network', 'rate_limited', 'invalid_email', 'invalid_message'];

const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;
export const isValidEmail = (email: string) => EMAIL.test(email.trim());

