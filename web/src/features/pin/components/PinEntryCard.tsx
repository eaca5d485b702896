/**
 * The parent PIN on a glass card: the sixth digit or the button checks it, a wrong one empties the
 * boxes, and after three wrong tries on one visit a second recovery link appears under the input.
 * What a right PIN opens, and where Back and the recovery links lead, is the caller's.
 */
import { useRef, useState } from 'react';
import { Button, Typography } from 'antd';
import { ArrowLeftOutlined, LockOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { agentErrorText } from '@/lib/agentErrors';
import { HCard } from '@/components/HCard';
import { PIN_LENGTH } from '../pinRules';
import { PinInput } from './PinInput';
import '@/styles/page.css';

export interface PinEntryCardProps {
  /** The agent's check (false for a wrong PIN or a lock-out). */
  verify(pin: string): Promise<boolean>;
  onCorrect(): void;
  onBack(): void;
  onForgot(): void;
}

/** Wrong tries on one visit after which a second recovery link appears under the input. */
export const TRIES_BEFORE_RECOVERY_HINT = 3;

export function PinEntryCard({ verify, onCorrect, onBack, onForgot }: PinEntryCardProps) {
  const { t } = useTranslation();
  const [pin, setPin] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const checking = useRef(false);
  const [wrongTries, setWrongTries] = useState(0);

  const submit = async (digits: string) => {
    // A ref, not the busy state: the last digit and a click in the same moment see one render.
    if (digits.length !== PIN_LENGTH || checking.current) return;
    checking.current = true;
    setBusy(true);
    setError(null);
    try {
      if (await verify(digits)) {
        onCorrect();
        return;
      }
      setError(t('pin.entry.incorrect'));
      setWrongTries((n) => n + 1);
      setPin('');
    } catch (failure) {
      setError(agentErrorText(failure));
    } finally {
      checking.current = false;
      setBusy(false);
    }
  };

  const change = (value: string) => {
    setPin(value);
    setError(null);
    if (value.length === PIN_LENGTH) void submit(value);
  };

  return (
    <div className="page-backdrop">
      <div className="page-column">
        <Button type="text" icon={<ArrowLeftOutlined />} onClick={onBack} style={{ marginBottom: 12 }}>
          {t('common.back')}
        </Button>
        <HCard look="glass">
          <div className="page-center">
            <div className="page-icon-tile">
              <LockOutlined />
            </div>
            <Typography.Title level={4}>{t('pin.entry.title')}</Typography.Title>
            <Typography.Paragraph type="secondary">{t('pin.entry.description')}</Typography.Paragraph>
            <PinInput value={pin} onChange={change} error={error !== null} disabled={busy} label={t('pin.entry.title')} />
            {wrongTries >= TRIES_BEFORE_RECOVERY_HINT && (
              <Button type="link" onClick={onForgot} data-testid="forgot-pin-hint">
                {t('pin.entry.forgotPin')}
              </Button>
            )}
            <Typography.Paragraph type="secondary" style={{ fontSize: 12, marginTop: 12 }}>
              {t('pin.entry.sixDigitHint')}
            </Typography.Paragraph>
            {error && <div className="pin-error" role="alert">{error}</div>}
            <Button type="primary" size="large" block loading={busy} disabled={pin.length !== PIN_LENGTH} style={{ marginTop: 16 }} onClick={() => void submit(pin)}>
              {t('common.confirm')}
            </Button>
            <Button type="link" onClick={onForgot} style={{ marginTop: 8 }}>
              {t('pin.entry.forgotPin')}
            </Button>
          </div>
        </HCard>
      </div>
    </div>
  );
}
