/**
 * "/locked": the parent locked the screen. Pauses a running timer, shows the parent's message,
 * and lifts the lock with the parent PIN (without entering parent mode).
 */
import { useEffect, useState } from 'react';
import { Button } from 'antd';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { paths } from '@/config/paths';
import { useScreenLockStore } from '@/features/screenLock/stores/screenLockStore';
import { LockNotice } from '@/features/screenLock/components/LockNotice';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useFullScreenDuty } from '@/features/window/hooks/useFullScreenDuty';
import { ScreenUnlockDialog } from '@/features/pin/components/ScreenUnlockDialog';
import { MessagesButton } from '@/features/messages/components/MessagesButton';
import '@/styles/fullscreen.css';

const LAYER = 10000;

export function LockedPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const locked = useScreenLockStore((s) => s.locked);
  const isRunning = useTimerStore((s) => s.isRunning);
  const [pinOpen, setPinOpen] = useState(false);
  useFullScreenDuty(pinOpen);

  useEffect(() => {
    if (isRunning) useTimerStore.getState().pauseTimer().catch(() => undefined);
  }, [isRunning]);

  useEffect(() => {
    if (!locked) navigate(paths.child, { replace: true });
  }, [locked, navigate]);

  return (
    <div className="fullscreen fullscreen--locked" onContextMenu={(event) => event.preventDefault()} data-testid="locked">
      <LockNotice />
      <div className="fullscreen-actions">
        <MessagesButton variant="overlay" zIndex={LAYER} />
        <Button size="large" className="fullscreen-unlock" onClick={() => setPinOpen(true)}>
          {t('screenLock.parentUnlock')}
        </Button>
      </div>

      <ScreenUnlockDialog
        open={pinOpen}
        layer={LAYER}
        unlock={(pin) => useScreenLockStore.getState().unlockWithPin(pin)}
        onUnlocked={async () => {
          setPinOpen(false);
          await useScreenLockStore.getState().refresh();
        }}
        onClose={() => setPinOpen(false)}
      />
    </div>
  );
}
