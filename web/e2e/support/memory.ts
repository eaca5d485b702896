/**
 * The memory a process has written to and holds alone (its heaps, the script engine's, caches),
 * read from /proc: the private dirty pages, which the engine itself counts as a web process's
 * footprint. Pages of shared libraries are left out: whether one is counted private moves with what
 * else maps the library.
 */
import { readFileSync } from 'node:fs';

function childrenOf(pid: number): number[] {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function descendants(pid: number): number[] {
  const out: number[] = [];
  for (const child of childrenOf(pid)) out.push(child, ...descendants(child));
  return out;
}

function processName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
}

/** The private memory `pid` has written, in MB, or null once the process is gone. */
export function privateDirtyMb(pid: number): number | null {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = Number(/^Private_Dirty:\s+(\d+)/m.exec(text)?.[1]);
    return Number.isFinite(kb) ? kb / 1024 : null;
  } catch {
    return null;
  }
}

/** The web processes the agent `pid` started (the page's, and any other the engine keeps). */
export function webProcesses(pid: number): number[] {
  return descendants(pid).filter((child) => processName(child).startsWith('WebKitWebProces'));
}

/** The private memory the agent's web processes have written together, in MB. */
export function webProcessesMb(pid: number): number {
  return webProcesses(pid).reduce((sum, child) => sum + (privateDirtyMb(child) ?? 0), 0);
}
