/**
 * A fake agent behind the real bridge: it answers `postMessage` the way the native shell does,
 * from handlers the test sets per command, and rejects every other command like the dispatcher
 * ("Command {} not found"). Replies and event payloads are typed by the agent's command map, so a
 * test cannot answer with a shape the agent never sends.
 */
import { vi } from 'vitest';
import type { ArgsOf, CommandName, EventName, PayloadOf, ReplyOf } from '@/lib/agentCommands';

/** What a test answers a command with: its reply, or a function of its arguments that answers or throws. */
export type Handler<N extends CommandName> = (args: ArgsOf<N>) => ReplyOf<N> | Promise<ReplyOf<N>>;
export type Answer<N extends CommandName> = ReplyOf<N> | Handler<N>;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type AnyHandler = (args: Record<string, unknown>) => unknown;

export class FakeAgent {
  readonly calls: Call[] = [];
  private handlers = new Map<string, AnyHandler>();

  constructor() {
    const postMessage = vi.fn(async ({ cmd, args }: Call) => {
      this.calls.push({ cmd, args });
      const handler = this.handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    });
    window.webkit = { messageHandlers: { holvanta: { postMessage } } };
  }

  /** Answers `cmd` with a reply, or with what the function returns or throws. */
  on<N extends CommandName>(cmd: N, answer: Answer<N>): this {
    this.handlers.set(cmd, typeof answer === 'function' ? (answer as AnyHandler) : () => answer);
    return this;
  }

  /** Makes `cmd` fail with an error text. */
  fail(cmd: CommandName, text: string): this {
    this.handlers.set(cmd, () => {
      throw text;
    });
    return this;
  }

  /** Keeps the replies to `cmd` back until the returned function is called. */
  hold(cmd: CommandName): () => void {
    const handler = this.handlers.get(cmd);
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    this.handlers.set(cmd, async (args) => {
      await gate;
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    });
    return release;
  }

  callsOf<N extends CommandName>(cmd: N): Array<ArgsOf<N>> {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args as ArgsOf<N>);
  }

  names(): string[] {
    return this.calls.map((call) => call.cmd);
  }

  /** Delivers an event the way the shell does. */
  emit<E extends EventName>(event: E, ...[payload]: null extends PayloadOf<E> ? [payload?: PayloadOf<E>] : [payload: PayloadOf<E>]): void {
    window.__holvantaEmit?.(event, payload ?? null);
  }
}
