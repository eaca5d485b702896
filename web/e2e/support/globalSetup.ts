/**
 * Holds a machine-wide lock for the whole run: the interface under test has the fake backend's
 * loopback port built in, so two runs on one machine would answer each other's requests.
 */
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as wait } from 'node:timers/promises';
import { settings } from './settings';

const LOCK_WAIT_MS = 15 * 60_000;

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function tryLock(dir: string): boolean {
  try {
    mkdirSync(dir);
  } catch {
    let holder = NaN;
    try {
      holder = Number(readFileSync(join(dir, 'pid'), 'utf8'));
    } catch {
      /* being written or gone */
    }
    if (Number.isFinite(holder) && !alive(holder)) rmSync(dir, { recursive: true, force: true });
    return false;
  }
  writeFileSync(join(dir, 'pid'), String(process.pid));
  return true;
}

export default async function setup(): Promise<() => void> {
  const dir = join(tmpdir(), `holvanta-e2e-${settings().backendPort}.lock`);
  const deadline = Date.now() + LOCK_WAIT_MS;
  while (!tryLock(dir)) {
    if (Date.now() > deadline) throw new Error(`another end-to-end run holds ${dir}`);
    await wait(250);
  }
  return () => rmSync(dir, { recursive: true, force: true });
}
