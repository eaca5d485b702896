/**
 * Whether this page's window can be seen, as the agent's shell tells it with the event
 * "window-visibility-changed" {state, focused}: "visible", "covered" (other windows hide all of
 * it), "minimized" or "hidden"; the shell sends it on every change and again once the page has
 * loaded. Until then the window counts as visible, so nothing waits for a first event to draw.
 * A page that draws on a timer can stop while `seen` is false and resync when it turns true.
 */
import { useSyncExternalStore } from 'react';
import { listen } from '@/lib/bridge';

export type WindowVisibilityState = 'visible' | 'covered' | 'minimized' | 'hidden';

export interface WindowVisibility {
  state: WindowVisibilityState;
  focused: boolean;
  /** The window can be seen (visible, with or without the focus). */
  seen: boolean;
}

export const WINDOW_VISIBILITY_EVENT = 'window-visibility-changed';

const STATES: readonly WindowVisibilityState[] = ['visible', 'covered', 'minimized', 'hidden'];

/** The event's payload as a visibility, or null for anything else. */
export function parseWindowVisibility(payload: unknown): WindowVisibility | null {
  if (!payload || typeof payload !== 'object') return null;
  const { state, focused } = payload as { state?: unknown; focused?: unknown };
  if (!STATES.includes(state as WindowVisibilityState) || typeof focused !== 'boolean') return null;
  return { state: state as WindowVisibilityState, focused, seen: state === 'visible' };
}

let current: WindowVisibility = { state: 'visible', focused: false, seen: true };
const subscribers = new Set<() => void>();

// Subscribed when the module loads, before any component mounts, so the event the shell sends
// once the page has loaded is not missed.
listen(WINDOW_VISIBILITY_EVENT, (payload) => {
  const next = parseWindowVisibility(payload);
  if (!next || (next.state === current.state && next.focused === current.focused)) return;
  current = next;
  subscribers.forEach((notify) => notify());
});

function subscribe(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

export function currentWindowVisibility(): WindowVisibility {
  return current;
}

/** The window's visibility and focus, re-rendering the caller when they change. */
export function useWindowVisibility(): WindowVisibility {
  return useSyncExternalStore(subscribe, currentWindowVisibility);
}
