import { describe, expect, it } from 'vitest';
import dayjs from 'dayjs';
import { applyLanguage } from '@/i18n';
import type { UsageLog } from '@/lib/agentRecords';
import { axisText, buildBuckets, durationText, figuresOf, mergeUsage, rangeStart } from './usageBuckets';

// Wednesday 8 May 2024, 15:00 local time.
const NOW = dayjs('2024-05-08T15:00:00');
const units = { hour: 'sa', minute: 'dk' };

const log = (date: string, startTime: string, durationMinutes: number | null): UsageLog => ({
  id: 1,
  profileId: 'p1',
  date,
  startTime,
  endTime: null,
  durationMinutes,
  wasForceStopped: false,
});

describe('usage buckets', () => {
  it("today counts the larger of the backend's figure and this device's own, open session included", () => {
    const running = [log('2024-05-08', '2024-05-08T14:18:00', null)];
    const today = (history: Array<{ date: string; minutes: number }>) =>
      mergeUsage(running, history, NOW).find((item) => item.date === '2024-05-08')?.durationMinutes;
    expect(today([])).toBe(42);
    expect(today([{ date: '2024-05-08', minutes: 50 }])).toBe(50);
    expect(today([{ date: '2024-05-08', minutes: 30 }])).toBe(42);
    // Without the backend the local logs stand as they are.
    expect(mergeUsage(running, null, NOW)).toEqual(running);
  });

  it('a session that crosses midnight counts on its start date', () => {
    const items = [log('2024-05-06', '2024-05-06T23:30:00', 90)];
    const buckets = buildBuckets('daily', items, NOW);
    expect(buckets.map((b) => b.usage)).toEqual([0, 0, 0, 0, 90, 0, 0]);
  });

  it.each([
    ['tr', '2024-04-15', '2024-05-06', 'Monday'],
    ['en', '2024-04-14', '2024-05-05', 'Sunday'],
  ])('weekly in %s: four weeks from %s up to the week of today starting %s, averaged over the days since', (lang, first, newest) => {
    applyLanguage(lang);
    const now = NOW.locale(lang);
    const buckets = buildBuckets('weekly', [log(first, first, 60), log('2024-04-10', '2024-04-10', 500)], now);
    expect(buckets.map((b) => b.start)).toEqual([first, dayjs(first).add(7, 'day').format('YYYY-MM-DD'), dayjs(first).add(14, 'day').format('YYYY-MM-DD'), newest]);
    // Records before the first bucket are dropped.
    expect(buckets[0].usage).toBe(60);
    const days = now.startOf('day').diff(dayjs(first), 'day') + 1;
    expect(figuresOf('weekly', buckets, now)).toMatchObject({ total: 60, average: Math.round(60 / days) });
    applyLanguage('tr');
  });

  it('labels buckets by period, in the interface language', () => {
    applyLanguage('en');
    const now = NOW.locale('en');
    expect(buildBuckets('daily', [], now).at(-1)!.label).toBe('Wed 8 May');
    expect(buildBuckets('monthly', [], now).map((b) => b.label)).toEqual(['March 2024', 'April 2024', 'May 2024']);
    const weeks = buildBuckets('weekly', [], now).map((b) => b.label);
    expect(weeks[3]).toBe('5-11 May');
    expect(weeks[0]).toBe('14-20 Apr');
    expect(weeks[2]).toBe('28 Apr - 4 May');
    applyLanguage('tr');
  });

  it('the busiest bucket is the earlier on a tie, and none when nothing was used', () => {
    const buckets = buildBuckets('daily', [log('2024-05-03', '2024-05-03', 30), log('2024-05-05', '2024-05-05', 30)], NOW);
    expect(figuresOf('daily', buckets, NOW)).toMatchObject({ total: 60, average: 9, busiest: { start: '2024-05-03' } });
    expect(figuresOf('daily', buildBuckets('daily', [], NOW), NOW).busiest).toBeNull();
  });

  it('asks the agent for a week, four weeks or three months back', () => {
    expect(['daily', 'weekly', 'monthly'].map((p) => rangeStart(p as 'daily', NOW))).toEqual(['2024-05-01', '2024-04-10', '2024-02-08']);
  });

  it.each([
    [0, '0dk', '0'],
    [-5, '0dk', '0'],
    [Number.NaN, '0dk', '0'],
    [45.4, '45dk', '45dk'],
    [60, '1sa', '1sa'],
    [65, '1sa 5dk', '1.1sa'],
    [150, '2sa 30dk', '2.5sa'],
  ])('%d minutes read %j, on the axis %j', (minutes, text, axis) => {
    expect(durationText(minutes, units)).toBe(text);
    expect(axisText(minutes, units)).toBe(axis);
  });

  it('empty unit texts fall back to h and m', () => {
    expect(durationText(61, { hour: '', minute: '' })).toBe('1h 1m');
  });
});
