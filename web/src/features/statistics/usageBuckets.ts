/**
 * The statistics page's arithmetic over usage records: the range of a period, the merge of the
 * backend's per-day totals with this device's own logs, the buckets by day, week or month in the
 * interface language's calendar, and the figures and texts shown. Pure: every function takes the
 * current time, and dates are formatted in dayjs's current locale.
 */
import dayjs, { type Dayjs } from 'dayjs';
import type { UsageDay, UsageLog } from '@/lib/agentRecords';

export type Period = 'daily' | 'weekly' | 'monthly';

/** A record as both sources are brought to. */
export interface UsageItem {
  date: string;
  startTime: string;
  durationMinutes: number | null;
}

export interface Bucket {
  start: string;
  label: string;
  usage: number;
}

const DAY = 'YYYY-MM-DD';
const UNIT = { daily: 'day', weekly: 'week', monthly: 'month' } as const;

/** The first day asked of the agent: a week, four weeks or three months back. */
export function rangeStart(period: Period, now: Dayjs): string {
  const back = { daily: [7, 'day'], weekly: [4, 'week'], monthly: [3, 'month'] } as const;
  const [amount, unit] = back[period];
  return now.subtract(amount, unit).format(DAY);
}

/** Minutes of one record: its duration, or for an open record of today the whole minutes since it began. */
export function durationOf(item: UsageItem, now: Dayjs): number {
  if (typeof item.durationMinutes === 'number' && Number.isFinite(item.durationMinutes)) return item.durationMinutes;
  if (item.date === now.format(DAY)) {
    const started = dayjs(item.startTime);
    if (started.isValid()) return Math.floor(now.diff(started, 'minute', true));
  }
  return 0;
}

/**
 * The records to count: the backend's days, with today raised to this device's own count when the
 * backend has not heard of all of it yet; without the backend, this device's logs alone.
 */
export function mergeUsage(local: UsageLog[], history: UsageDay[] | null, now: Dayjs): UsageItem[] {
  if (history === null) return local;
  const today = now.format(DAY);
  const todayLocal = local.filter((log) => log.date === today).reduce((sum, log) => sum + Math.max(0, durationOf(log, now)), 0);
  const items: UsageItem[] = history.map((day) => ({
    date: day.date,
    startTime: day.date,
    durationMinutes: day.date === today ? Math.max(day.minutes, todayLocal) : day.minutes,
  }));
  if (todayLocal > 0 && !history.some((day) => day.date === today)) {
    items.push({ date: today, startTime: today, durationMinutes: todayLocal });
  }
  return items;
}

function bucketLabel(period: Period, start: Dayjs): string {
  if (period === 'daily') return start.format('ddd D MMM');
  if (period === 'monthly') return start.format('MMMM YYYY');
  const last = start.add(6, 'day');
  return start.month() === last.month() ? `${start.format('D')}-${last.format('D MMM')}` : `${start.format('D MMM')} - ${last.format('D MMM')}`;
}

/** Seven days, four weeks or three months up to the one holding today, each with its minutes. */
export function buildBuckets(period: Period, items: UsageItem[], now: Dayjs): Bucket[] {
  const unit = UNIT[period];
  const count = { daily: 7, weekly: 4, monthly: 3 }[period];
  const first = now.startOf(unit).subtract(count - 1, unit);
  const starts = Array.from({ length: count }, (_, i) => first.add(i, unit));
  const sums = new Map(starts.map((start) => [start.format(DAY), 0]));
  for (const item of items) {
    const minutes = durationOf(item, now);
    if (!(minutes > 0)) continue;
    const key = dayjs(item.date).startOf(unit).format(DAY);
    const sum = sums.get(key);
    if (sum !== undefined) sums.set(key, sum + minutes);
  }
  return starts.map((start) => ({
    start: start.format(DAY),
    label: bucketLabel(period, start),
    usage: Math.round(sums.get(start.format(DAY)) ?? 0),
  }));
}

export interface Figures {
  total: number;
  average: number;
  busiest: Bucket | null;
}

export function figuresOf(period: Period, buckets: Bucket[], now: Dayjs): Figures {
  const total = buckets.reduce((sum, b) => sum + b.usage, 0);
  const days = period === 'daily' ? 7 : buckets.length === 0 ? 0 : now.startOf('day').diff(dayjs(buckets[0].start), 'day') + 1;
  const average = days === 0 ? 0 : Math.round(total / days);
  let busiest: Bucket | null = null;
  for (const bucket of buckets) if (bucket.usage > 0 && (busiest === null || bucket.usage > busiest.usage)) busiest = bucket;
  return { total, average, busiest };
}

export interface Units {
  hour: string;
  minute: string;
}

/** "1sa 5dk", "2sa", "45dk": no blank between a number and its unit. */
export function durationText(value: number, units: Units): string {
  const total = Number.isFinite(value) && value > 0 ? Math.round(value) : 0;
  const H = units.hour || 'h';
  const N = units.minute || 'm';
  const h = Math.floor(total / 60);
  const m = total % 60;
  if (h > 0 && m > 0) return `${h}${H} ${m}${N}`;
  if (h > 0) return `${h}${H}`;
  return `${m}${N}`;
}

/** A tick of the value axis: minutes below an hour, hours (one decimal unless whole) above. */
export function axisText(value: number | null | undefined, units: Units): string {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return '0';
  const H = units.hour || 'h';
  const N = units.minute || 'm';
  if (value < 60) return `${Math.round(value)}${N}`;
  const hours = value / 60;
  return Number.isInteger(hours) ? `${hours}${H}` : `${hours.toFixed(1)}${H}`;
}
