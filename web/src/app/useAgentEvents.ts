/**
 * The shell's listeners for the agent's events: subscribed once, in a fixed order, released when
 * the routes go away. Handlers read the stores at delivery time, never a stale copy.
 */
import { useEffect } from 'react';
import { paths } from '@/config/paths';
import { listen } from '@/lib/bridge';
import type { EventName, PayloadOf } from '@/lib/agentCommands';
import { setManualStop } from '@/lib/browserStorage';
import { pageLoad } from '@/lib/pageLoad';
import { toast } from '@/lib/toast';
import { t } from '@/i18n';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { cloudApi } from '@/features/cloud/api/cloudApi';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { timerApi } from '@/features/timer/api/timerApi';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { settingsApi } from '@/features/settings/api/settingsApi';
import { windowApi } from '@/features/window/api/windowApi';
import { useQuitPromptStore } from './quit/quitPromptStore';
import { applyCloudChanged } from './flows/cloudSync';

export const DEVICE_UNPAIRED_TEXT = 'Cihaz bağlantısı bulut üzerinden kesildi. Lütfen tekrar eşleştirin.';

const hasActiveProfile = () => useAuthStore.getState().activeProfile !== null;
const reloadDay = () => void useTimerStore.getState().loadDailyState();

export function useAgentEvents(): void {
  useEffect(() => {
    const unlisteners: Array<() => void> = [];
    const on = <E extends EventName>(event: E, handler: (payload: PayloadOf<E>) => void) => unlisteners.push(listen(event, handler));

    on('cloud-changed', (payload) => {
      const domains = Array.isArray(payload?.domains) ? payload.domains : [];
      void applyCloudChanged(domains, payload?.activeProfileId ?? null);
    });

    on('realtime-status', (payload) => {
      useCloudStore.getState().setLiveConnected(payload?.connected === true);
    });
    cloudApi
      .getRealtimeStatus()
      .then((status) => useCloudStore.getState().setLiveConnected(status?.connected === true))
      .catch(() => undefined);

    on('close-requested', () => {
      useQuitPromptStore.getState().openClose();
      windowApi.showWindow().catch((error: unknown) => console.error('Failed to show window:', error));
    });

    on('request-quit', (wasHidden) => {
      useQuitPromptStore.getState().openQuit(wasHidden === true);
    });

    on('remote-timer-state-applied', (command) => {
      if (command !== 'stop_timer' && command !== 'start_timer') return;
      setManualStop(command === 'stop_timer');
      useTimerStore
        .getState()
        .applyRemoteTimerState(command)
        .catch((error: unknown) => console.error('Failed to apply the remote timer state:', error));
    });

    on('session-lock-changed', (locked) => {
      useTimerStore.getState().setOsLocked(locked === true);
      if (locked !== true && hasActiveProfile()) reloadDay();
    });
    timerApi
      .isSessionLocked()
      .then((locked) => useTimerStore.getState().setOsLocked(locked === true))
      .catch(() => undefined);

    on('idle-pause-changed', (paused) => {
      useTimerStore.getState().setIdlePaused(paused === true);
      if (hasActiveProfile()) reloadDay();
    });
    timerApi
      .isIdlePaused()
      .then((paused) => useTimerStore.getState().setIdlePaused(paused === true))
      .catch(() => undefined);

    on('update-installing', () => {
      toast.loading('app-update', t('updater.installing'));
    });

    on('device-unpaired', () => {
      toast.warning(DEVICE_UNPAIRED_TEXT);
      settingsApi.resetDatabase().then(
        () => pageLoad.to(paths.root),
        (error: unknown) => console.error('Failed to reset the store after unpairing:', error),
      );
    });

    return () => unlisteners.forEach((unlisten) => unlisten());
  }, []);
}
