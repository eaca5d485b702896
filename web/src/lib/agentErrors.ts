/** Reading the agent's error texts: the interface looks for known codes, never parses objects. */
import { t } from '@/i18n';

const PIN_LOCKED = /pin_locked:(\d+)/;

/** Seconds left of a PIN lock-out named anywhere in the text, or null. */
export function pinLockedSeconds(text: string): number | null {
  const match = PIN_LOCKED.exec(text);
  return match ? Number(match[1]) : null;
}

export const SYNC_ALREADY_RUNNING = 'Sync already in progress';

/**
 * Every code the agent answers the interface with, and the language text that words it. A page
 * never shows a code: agentErrors.test.ts walks the codes of the agent's sources against this table
 * and both language trees.
 */
export const AGENT_ERROR_TEXTS: Readonly<Record<string, string>> = {
  parent_auth_required: 'errors.agent.parentAuthRequired',
  invalid_pin_length: 'pin.setup.mustBe6Digits',
  invalid_secret_answer: 'errors.agent.invalidSecretAnswer',
  profile_name_taken: 'errors.profileNameTaken',
  profile_name_blank: 'errors.profileNameBlank',
  not_registered: 'errors.agent.notRegistered',
  request_already_pending: 'child.request.errors.alreadyPending',
  request_cooldown: 'child.request.errors.cooldown',
  request_already_answered: 'child.request.errors.answered',
  request_not_pending: 'child.request.errors.answered',
  invalid_minutes: 'errors.agent.invalidMinutes',
  invalid_body: 'errors.agent.invalidBody',
  message_not_saved: 'child.messages.sendError',
  message_rate_limited: 'child.messages.rateLimited',
  message_expired: 'child.messages.failed',
  invalid_category: 'feedback.errors.invalid_category',
  invalid_message: 'feedback.errors.invalid_message',
  invalid_email: 'feedback.errors.invalid_email',
  invalid_rating: 'feedback.errors.invalid_rating',
  not_paired: 'feedback.errors.not_paired',
  network: 'feedback.errors.network',
  rate_limited: 'feedback.errors.rate_limited',
  send_failed: 'feedback.errors.send_failed',
  updates_not_configured: 'updater.notConfigured',
  usage_history_failed: 'errors.agent.usageHistoryFailed',
  // The fallback of a backend reply that names no error of its own.
  unknown: 'errors.generic',
};

/** The code an error text names: the text itself, or a code standing as a word inside it. */
export function agentErrorCode(error: unknown): string | null {
  const text = String(error).trim();
  if (Object.hasOwn(AGENT_ERROR_TEXTS, text)) return text;
  for (const word of text.split(/[^a-z_]+/)) if (Object.hasOwn(AGENT_ERROR_TEXTS, word)) return word;
  return null;
}

/** The language key that words an agent error: the known code's own text, else `errors.generic`. */
export function agentErrorKey(error: unknown): string {
  const code = agentErrorCode(error);
  return code ? AGENT_ERROR_TEXTS[code] : 'errors.generic';
}

/** The words a page shows for an agent error, in the current language; never the agent's own text. */
export function agentErrorText(error: unknown): string {
  const seconds = pinLockedSeconds(String(error));
  if (seconds !== null) return t('pin.entry.locked', { count: seconds });
  return t(agentErrorKey(error));
}
