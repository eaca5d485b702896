import { describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useSecondsUntil } from './useSecondsUntil';

describe('useSecondsUntil', () => {
  it('reads the clock, so a page whose timers stood still shows the true figure at its next run', () => {
    vi.useFakeTimers();
    const deadline = Date.now() + 120_000;
    const { result } = renderHook(() => useSecondsUntil(deadline));
    expect(result.current).toBe(120);
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current).toBe(119);
    // Hidden for 100 s during which no timer ran, then one run.
    vi.setSystemTime(Date.now() + 100_000);
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current).toBe(18);
    act(() => vi.advanceTimersByTime(30_000));
    expect(result.current).toBe(0);
  });
});
