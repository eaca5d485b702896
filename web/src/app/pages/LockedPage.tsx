/**
 * "/locked": the parent locked the screen. Pauses a running timer, shows the parent's message,
 * and lifts the lock with the parent PIN (without entering parent mode).
 */
import { useEffect, useState } from 'react';
import { Button, Modal, Typography } from 'antd';
import { LockOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { useScreenLockStore } from '@/features/screenLock/stores/screenLockStore';
import { screenLockApi } from '@/features/screenLock/api/screenLockApi';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { PinInput } from '@/features/pin/components/PinInput';
import { MessagesButton } from '@/features/messages/components/MessagesButton';
import { PIN_LENGTH } from '@/features/pin/pinRules';
import { useFullScreenDuty } from './useFullScreenDuty';
import '@/styles/page.css';
import './fullscreen.css';

const LAYER = 10000;

export function LockedPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const locked = useScreenLockStore((s) => s.locked);
  const message = useScreenLockStore((s) => s.message);
  const lockedAt = useScreenLockStore((s) => s.lockedAt);
  const isRunning = useTimerStore((s) => s.isRunning);
  const [pinOpen, setPinOpen] = useState(false);
  const [pin, setPin] = useState('');
  const [wrongPin, setWrongPin] = useState(false);
  const [busy, setBusy] = useState(false);
  useFullScreenDuty(pinOpen);

  useEffect(() => {
    if (isRunning) useTimerStore.getState().pauseTimer().catch(() => undefined);
  }, [isRunning]);

  useEffect(() => {
    if (!locked) navigate(paths.child, { replace: true });
  }, [locked, navigate]);

  const openPin = () => {
    setPin('');
    setWrongPin(false);
    setPinOpen(true);
  };

  const submit = async (digits: string) => {
    setBusy(true);
    let ok = false;
    try {
      ok = (await screenLockApi.unlockWithPin(digits)) === true;
    } catch (error) {
      console.error('Unlock failed:', error);
    }
    if (ok) {
      setPinOpen(false);
      await useScreenLockStore.getState().refresh();
    } else {
      setWrongPin(true);
      setPin('');
    }
    setBusy(false);
  };

  return (
    <div className="fullscreen fullscreen--locked" onContextMenu={(event) => event.preventDefault()} data-testid="locked">
      <div className="fullscreen-icon fullscreen-icon--lock">
        <LockOutlined />
      </div>
      <h1>{t('screenLock.title')}</h1>
      <p className="fullscreen-line">{t('screenLock.subtitle')}</p>
      {message && (
        <div className="lock-message">
          <div className="lock-message__caption">{t('screenLock.messageFromParent')}</div>
          <div className="lock-message__text" data-testid="lock-message">
            {message}
          </div>
        </div>
      )}
      {lockedAt && <p className="fullscreen-line">{t('screenLock.since', { time: dayjs(lockedAt).format('HH:mm') })}</p>}
      <div className="fullscreen-actions">
        <MessagesButton variant="overlay" zIndex={LAYER} />
        <Button size="large" className="fullscreen-unlock" onClick={openPin}>
          {t('screenLock.parentUnlock')}
        </Button>
      </div>

      <Modal open={pinOpen} centered title={t('pin.entry.title')} footer={null} zIndex={LAYER} onCancel={() => setPinOpen(false)} destroyOnHidden>
        <div className="page-center">
          <Typography.Paragraph>{t('screenLock.pinDescription')}</Typography.Paragraph>
          <PinInput
            value={pin}
            error={wrongPin}
            disabled={busy}
            label={t('pin.entry.title')}
            onChange={(value) => {
              setPin(value);
              setWrongPin(false);
              if (value.length === PIN_LENGTH) void submit(value);
            }}
          />
          {wrongPin && <div className="pin-error" role="alert">{t('pin.entry.incorrect')}</div>}
        </div>
      </Modal>
    </div>
  );
}
