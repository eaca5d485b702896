/**
 * A fake agent behind the real bridge: it answers `postMessage` the way the native shell does,
 * from handlers the test sets per command, and rejects every other command like the dispatcher
 * ("Command {} not found"). Handlers are set only for commands of the command map.
 */
import { vi } from 'vitest';
import type { CommandName } from '@/lib/agentCommands';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeAgent {
  readonly calls: Call[] = [];
  private handlers = new Map<string, Handler>();

  constructor() {
    const postMessage = vi.fn(async ({ cmd, args }: Call) => {
      this.calls.push({ cmd, args });
      const handler = this.handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    });
    window.webkit = { messageHandlers: { holvanta: { postMessage } } };
  }

  /** Answers `cmd` with a value, or with what the function returns or throws. */
  on(cmd: CommandName, reply: unknown): this {
    this.handlers.set(cmd, typeof reply === 'function' ? (reply as Handler) : () => reply);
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

  callsOf(cmd: CommandName): Array<Record<string, unknown>> {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  names(): string[] {
    return this.calls.map((call) => call.cmd);
  }

  /** Delivers an event the way the shell does. */
  emit(event: string, payload: unknown = null): void {
    window.__holvantaEmit?.(event, payload);
  }
}
