import { describe, expect, it } from 'vitest';
import { clockOf, countdownColour, formatDuration, percentLeft } from './duration';

const units = { hours: (n: number) => `${n} h`, minutes: (n: number) => `${n} min`, seconds: (n: number) => `${n} s` };

describe('countdown figures', () => {
  it.each([
    [0, { hours: 0, minutes: 0, seconds: 0 }],
    [-3, { hours: 0, minutes: 0, seconds: 0 }],
    [1.5, { hours: 0, minutes: 1, seconds: 30 }],
    [61.999, { hours: 1, minutes: 1, seconds: 59 }],
  ])('%d minutes read %j', (minutes, clock) => expect(clockOf(minutes)).toEqual(clock));

  it.each([
    [30, 0, 0, '#D9531A'],
    [0, 120, 0, '#D9531A'],
    [24, 120, 20, '#E54B4B'],
    [60, 120, 50, '#F5A623'],
    [61, 120, 61 / 1.2, '#2BB673'],
    [200, 120, 100, '#2BB673'],
  ])('%d of %d minutes is %d %% in %s', (left, total, percent, colour) => {
    expect(percentLeft(left, total)).toBeCloseTo(percent);
    expect(countdownColour(percentLeft(left, total))).toBe(colour);
  });
});

describe('formatDuration', () => {
  it.each([
    [0, false, '0 min'],
    [0, true, '0 min'],
    [0.5, false, '30 s'],
    [60, false, '1 h'],
    [65.5, false, '1 h 5 min 30 s'],
    [-15, true, '- 15 min'],
    [10, true, '+ 10 min'],
  ])('%d minutes (signed %s) read "%s"', (minutes, signed, text) => expect(formatDuration(minutes, units, signed)).toBe(text));
});
