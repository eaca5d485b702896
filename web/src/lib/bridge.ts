/**
 * The one channel between the web interface and the agent.
 *
 * invoke(name, args) posts {cmd, args} to the native shell's script message handler and resolves
 * with the agent's JSON reply; a failure always rejects with a plain string (the agent's error
 * text), whatever shape the shell's rejection took. Names, arguments and replies are typed by the
 * command map (agentCommands); only the features' api modules call it.
 *
 * listen(event, handler) registers a handler for events the shell delivers by evaluating
 * `window.__holvantaEmit(name, payload)`, typed by the agent's events; it returns an unlisten
 * function that takes effect at once and may be called any number of times.
 */

import type { ArgsParam, CommandName, EventName, PayloadOf, ReplyOf } from './agentCommands';

export type EventHandler<T = unknown> = (payload: T) => void;

interface MessageHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown> | unknown;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { holvanta?: MessageHandler } };
    __holvantaEmit?: (event: string, payload: unknown) => void;
  }
}

/** Turns whatever a rejection carries into the plain error text. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && 'message' in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === 'string') return message;
  }
  if (reason === undefined || reason === null) return 'Unknown error';
  try {
    return JSON.stringify(reason);
  } catch {
    return String(reason);
  }
}

export async function invoke<N extends CommandName>(name: N, ...[args]: ArgsParam<N>): Promise<ReplyOf<N>> {
  const handler = window.webkit?.messageHandlers?.holvanta;
  if (!handler) throw 'Agent bridge unavailable';
  try {
    return (await handler.postMessage({ cmd: name, args: args ?? {} })) as ReplyOf<N>;
  } catch (reason) {
    throw errorText(reason);
  }
}

const listeners = new Map<string, Set<EventHandler>>();

function dispatch(event: string, payload: unknown): void {
  const set = listeners.get(event);
  if (!set) return;
  // A handler may unlisten others (or itself) while we iterate: walk a snapshot and skip
  // handlers removed in the meantime.
  for (const handler of [...set]) {
    if (!set.has(handler)) continue;
    try {
      handler(payload);
    } catch (error) {
      console.error(`Listener for "${event}" failed:`, error);
    }
  }
}

export function installEmitHook(): void {
  if (typeof window !== 'undefined') window.__holvantaEmit = dispatch;
}

installEmitHook();

export function listen<E extends EventName>(event: E, handler: EventHandler<PayloadOf<E>>): () => void {
  // A fresh wrapper per registration: the same function listened twice is two registrations.
  const wrapped: EventHandler = (payload) => handler(payload as PayloadOf<E>);
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(wrapped);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const current = listeners.get(event);
    current?.delete(wrapped);
    if (current && current.size === 0) listeners.delete(event);
  };
}

/** Test aid: forget every listener. */
export function clearListeners(): void {
  listeners.clear();
}
