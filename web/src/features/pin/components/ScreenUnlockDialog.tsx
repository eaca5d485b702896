import { useState } from 'react';
import { Modal, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import { PIN_LENGTH } from '../pinRules';
import { PinInput } from './PinInput';
import '@/styles/page.css';

interface Props {
  open: boolean;
  layer: number;
  /** Whether the PIN lifted the parent's screen lock. */
  unlock(pin: string): Promise<boolean>;
  onUnlocked(): Promise<void>;
  onClose(): void;
}

/**
 * The parent PIN over the lock screen: the sixth digit asks the agent to lift the lock, a refusal
 * empties the boxes, and the input waits while a check runs. It opens parent mode for nothing.
 */
export function ScreenUnlockDialog({ open, layer, unlock, onUnlocked, onClose }: Props) {
  const { t } = useTranslation();
  const [pin, setPin] = useState('');
  const [wrongPin, setWrongPin] = useState(false);
  const [busy, setBusy] = useState(false);
  // Each opening starts empty.
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setPin('');
      setWrongPin(false);
    }
  }

  const submit = async (digits: string) => {
    setBusy(true);
    if (await unlock(digits)) {
      await onUnlocked();
    } else {
      setWrongPin(true);
      setPin('');
    }
    setBusy(false);
  };

  return (
    <Modal open={open} centered title={t('pin.entry.title')} footer={null} zIndex={layer} onCancel={onClose} destroyOnHidden>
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
  );
}
