/** When the child is warned as the time runs out, and in which words. */

/** The minute counts at which the child is warned, given the warning setting. */
export function warningMinute(remainingMinutes: number, warningMinutes: number): number | null {
  if (!(remainingMinutes > 0 && remainingMinutes <= warningMinutes)) return null;
  return Math.ceil(remainingMinutes);
}

/** The warning names what the end of the day will do: lock the screen, log out or shut down. */
export function warningMessageKey(action: string): string {
  if (action === 'logout') return 'notifications.timeWarning.logoutMessage';
  if (action === 'shutdown') return 'notifications.timeWarning.shutdownMessage';
  return 'notifications.timeWarning.message';
}

