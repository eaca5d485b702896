import { describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { FakeAgent } from '@/test/fakeAgent';
import { useWindowVisibility, WINDOW_VISIBILITY_EVENT } from './windowVisibility';
import type { WindowVisibility } from '@/lib/agentRecords';

describe('window visibility', () => {
  it('follows the shell: seen only while visible, the focus apart, malformed payloads ignored', () => {
    const agent = new FakeAgent();
    const { result } = renderHook(() => useWindowVisibility());
    expect(result.current.seen).toBe(true);
    const steps: Array<[unknown, { state: string; focused: boolean; seen: boolean }]> = [
      [{ state: 'visible', focused: true }, { state: 'visible', focused: true, seen: true }],
      [{ state: 'covered', focused: false }, { state: 'covered', focused: false, seen: false }],
      [{ state: 'sideways', focused: false }, { state: 'covered', focused: false, seen: false }],
      [{ state: 'visible' }, { state: 'covered', focused: false, seen: false }],
      [null, { state: 'covered', focused: false, seen: false }],
      [{ state: 'minimized', focused: false }, { state: 'minimized', focused: false, seen: false }],
      [{ state: 'hidden', focused: false }, { state: 'hidden', focused: false, seen: false }],
      [{ state: 'visible', focused: false }, { state: 'visible', focused: false, seen: true }],
    ];
    for (const [payload, expected] of steps) {
      // Some payloads are not what the shell sends: the page must still hold its ground.
      act(() => agent.emit(WINDOW_VISIBILITY_EVENT, payload as WindowVisibility));
      expect(result.current).toEqual(expected);
    }
  });
});
