/**
 * How often a process's threads wake, read from /proc: the context switches of every thread, by
 * thread name. The engine's threads in the agent process are all but those our code names itself,
 * whose work follows the agent's clock, not what the page shows.
 */
import { readdirSync, readFileSync } from 'node:fs';
import { setTimeout as wait } from 'node:timers/promises';

/** Threads of the agent process that our code starts and names, and GLib's D-Bus worker. */
const OWN_THREADS = new Set(['watchers', 'site-visits', 'sync-scheduler', 'doorbell', 'auto-update', 'gdbus']);

function switchesByThread(pid: number): Map<string, number> {
  const out = new Map<string, number>();
  let tasks: string[];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const task of tasks) {
    try {
      const status = readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
      const name = readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
      const count = (key: string) => Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? 0);
      out.set(name, (out.get(name) ?? 0) + count('voluntary_ctxt_switches') + count('nonvoluntary_ctxt_switches'));
    } catch {
      /* the thread ended meanwhile */
    }
  }
  return out;
}

export interface Wakeups {
  /** Wake-ups a second of the engine's threads (every thread but our own). */
  engine: number;
  /** Wake-ups a second by thread name, for the failure message. */
  byThread: Record<string, number>;
}

/** The wake-ups of `pid`'s threads over `ms` milliseconds, a second. */
export async function wakeupsOver(pid: number, ms: number): Promise<Wakeups> {
  const before = switchesByThread(pid);
  const from = performance.now();
  await wait(ms);
  const after = switchesByThread(pid);
  const seconds = (performance.now() - from) / 1000;
  const byThread: Record<string, number> = {};
  let engine = 0;
  for (const [name, count] of after) {
    const rate = Math.max(0, count - (before.get(name) ?? 0)) / seconds;
    byThread[name] = Math.round(rate * 10) / 10;
    if (!OWN_THREADS.has(name)) engine += rate;
  }
  return { engine, byThread };
}
