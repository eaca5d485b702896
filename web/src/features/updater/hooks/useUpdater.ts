/**
 * The update state of a parent page: asks the agent to check or to install, and follows every
 * installation the agent reports through its events, also one it started by itself.
 */
import { useCallback, useEffect, useState } from 'react';
import { listen } from '@/lib/bridge';
import { updaterApi } from '../api/updaterApi';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'upToDate' | 'downloading' | 'ready' | 'error';

export interface CheckOutcome {
  status: 'available' | 'upToDate' | 'error';
  version?: string;
  errorKey?: string;
}

export interface UpdateInfo {
  version: string;
  body: string;
  date: string | null;
}

export interface Updater {
  status: UpdateStatus;
  progress: number;
  /** The agent's text, for the log; pages show `errorKey`'s language text instead. */
  error: string | null;
  errorKey: string | null;
  updateInfo: UpdateInfo | null;
  /** Answers what the check found: "available", "upToDate" or "error". */
  checkForUpdate(): Promise<CheckOutcome>;
  downloadAndInstall(): Promise<void>;
}

/** A build whose updates are not published says so; any other failed check could not reach the feed. */
export function checkErrorKey(failure: unknown): string {
  return String(failure).includes('updates_not_configured') ? 'updater.notConfigured' : 'updater.checkFailed';
}

export function useUpdater(): Updater {
  const [status, setStatus] = useState<UpdateStatus>('idle');
  const [progress, setProgress] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [errorKey, setErrorKey] = useState<string | null>(null);
  const fail = useCallback((text: string, key: string) => {
    setError(text);
    setErrorKey(key);
    setStatus('error');
  }, []);
  const [updateInfo, setUpdateInfo] = useState<UpdateInfo | null>(null);

  useEffect(() => {
    const offs = [
      listen('update-installing', (version) => {
        setUpdateInfo((info) => info ?? { version: String(version ?? ''), body: '', date: null });
        setStatus('downloading');
      }),
      listen('update-progress', (payload) => {
        setStatus('downloading');
        const total = Number(payload?.total ?? 0);
        if (total > 0) setProgress(Math.min(99, Math.round((Number(payload?.downloaded ?? 0) / total) * 100)));
      }),
      listen('update-downloaded', () => {
        setProgress(100);
        setStatus('ready');
      }),
      listen('update-failed', (text) => fail(String(text), 'updater.installFailed')),
    ];
    return () => offs.forEach((off) => off());
  }, [fail]);

  const checkForUpdate = useCallback(async (): Promise<CheckOutcome> => {
    setStatus('checking');
    setError(null);
    setErrorKey(null);
    try {
      const offer = await updaterApi.checkForUpdate();
      if (!offer) {
        setStatus('upToDate');
        return { status: 'upToDate' };
      }
      setUpdateInfo({ version: offer.version, body: offer.body ?? '', date: offer.date ?? null });
      setStatus('available');
      return { status: 'available', version: offer.version };
    } catch (failure) {
      console.error('[Updater] Check failed:', failure);
      const key = checkErrorKey(failure);
      fail(String(failure), key);
      return { status: 'error', errorKey: key };
    }
  }, [fail]);

  const downloadAndInstall = useCallback(async () => {
    setError(null);
    setErrorKey(null);
    setProgress(0);
    setStatus('downloading');
    try {
      const installed = await updaterApi.installUpdate();
      if (!installed) setStatus('upToDate');
    } catch (failure) {
      console.error('[Updater] Download/install failed:', failure);
      fail(String(failure), 'updater.installFailed');
    }
  }, [fail]);

  return { status, progress, error, errorKey, updateInfo, checkForUpdate, downloadAndInstall };
}
