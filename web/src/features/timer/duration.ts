/** Clock and duration texts of the budget: the countdown's digits and colour, and the ledger's words. */

export interface Clock {
  hours: number;
  minutes: number;
  seconds: number;
}

export function clockOf(remainingMinutes: number): Clock {
  const total = Math.max(0, Math.floor(remainingMinutes * 60));
  return { hours: Math.floor(total / 3600), minutes: Math.floor((total % 3600) / 60), seconds: total % 60 };
}

export function percentLeft(remainingMinutes: number, totalMinutes: number): number {
  if (totalMinutes <= 0) return 0;
  return Math.min(100, Math.max(0, (remainingMinutes / totalMinutes) * 100));
}

export function countdownColour(percent: number): string {
  if (percent <= 0) return '#D9531A';
  if (percent <= 20) return '#E54B4B';
  if (percent <= 50) return '#F5A623';
  return '#2BB673';
}

/**
 * Whether a time used past the allowed total is worth a line: at least a whole second of it. Less
 * would read "0 minutes".
 */
export function isOvertime(minutes: number): boolean {
  return Math.floor(minutes * 60) >= 1;
}

/**
 * An amount the parent sets or the family's devices move (an adjustment, the allowed total), in
 * whole minutes: a manual setting of 2 minutes left is an adjustment of some minutes and seconds,
 * and the seconds are the time used, not anything the parent chose.
 */
export function wholeMinutes(minutes: number): number {
  return Math.round(minutes);
}

/** Each unit with its number, in the grammatical number that number takes ("1 minute", "2 minutes"). */
export interface DurationUnits {
  hours(count: number): string;
  minutes(count: number): string;
  seconds(count: number): string;
}

/** "1 hour 5 minutes", "30 seconds", "0 minutes"; with `signed`, "+ " or "- " for a value not 0. */
export function formatDuration(minutes: number, units: DurationUnits, signed = false): string {
  const a = Math.abs(minutes);
  const hours = Math.floor(a / 60);
  const mins = Math.floor(a % 60);
  const secs = Math.floor((a * 60) % 60);
  const parts: string[] = [];
  if (hours > 0) parts.push(units.hours(hours));
  if (mins > 0 || (hours === 0 && secs === 0)) parts.push(units.minutes(mins));
  if (secs > 0) parts.push(units.seconds(secs));
  const text = parts.join(' ');
  if (!signed || minutes === 0) return text;
  return `${minutes > 0 ? '+' : '-'} ${text}`;
}
