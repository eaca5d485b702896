/**
 * "/pin-recovery": the answer to the secret question opens the agent's parent session, which
 * then lets the parent choose a new PIN.
 */
import { useEffect, useState } from 'react';
import { Button, Input, Steps, Typography } from 'antd';
import { ArrowLeftOutlined, KeyOutlined, LockOutlined, SafetyOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { i18n } from '@/i18n';
import { PinInput } from '@/features/pin/components/PinInput';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { HCard } from '../components/HCard';
import { PIN_LENGTH, SECRET_QUESTIONS } from './PinSetupPage';
import './pages.css';

/** The stored question as the parent should read it: a known key (or one of its labels in either language) in the current language, else the stored text. */
export function questionLabel(stored: string | null, t: (key: string) => string): string {
  if (stored === null) return '...';
  const text = stored.trim();
  for (const key of SECRET_QUESTIONS) {
    const labelKey = `pin.secretQuestion.questions.${key}`;
    const labels = ['tr', 'en'].map((lng) => i18n.t(labelKey, { lng }));
    if (text === key || labels.includes(text)) return t(labelKey);
  }
  return text;
}

export function PinRecoveryPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const question = useAuthStore((s) => s.secretQuestion);
  const [questionLoaded, setQuestionLoaded] = useState(false);
  const [step, setStep] = useState(0);
  const [answer, setAnswer] = useState('');
  const [newPin, setNewPin] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    void useAuthStore.getState().getSecretQuestion().finally(() => setQuestionLoaded(true));
  }, []);

  const checkAnswer = async () => {
    if (!answer || busy) return;
    setBusy(true);
    setError(null);
    try {
      if (await useAuthStore.getState().verifySecretAnswer(answer)) setStep(1);
      else setError(t('pin.recovery.incorrectAnswer'));
    } catch (failure) {
      setError(String(failure));
    } finally {
      setBusy(false);
    }
  };

  const nextFromPin = () => {
    setError(null);
    if (newPin.length !== PIN_LENGTH) setError(t('pin.setup.mustBe6Digits'));
    else setStep(2);
  };

  const save = async () => {
    setError(null);
    if (confirmation.length !== PIN_LENGTH) {
      setError(t('pin.setup.mustBe6Digits'));
      return;
    }
    if (confirmation !== newPin) {
      setError(t('pin.setup.mismatch'));
      setConfirmation('');
      return;
    }
    setBusy(true);
    try {
      await useAuthStore.getState().resetPin(newPin);
      toast.success(t('pin.recovery.resetSuccess'));
      navigate('/pin-entry');
    } catch (failure) {
      setError(String(failure));
    } finally {
      setBusy(false);
    }
  };

  const errorLine = error && <div className="pin-error" role="alert">{error}</div>;

  return (
    <div className="page-backdrop">
      <div className="page-column">
        <Button type="text" icon={<ArrowLeftOutlined />} onClick={() => navigate('/pin-entry')} style={{ marginBottom: 12 }}>
          {t('common.back')}
        </Button>
        <Steps current={step} items={[{}, {}, {}]} style={{ marginBottom: 24 }} />
        <HCard look="glass">
          {step === 0 && (
            <div>
              <div className="page-center">
                <div className="page-icon-tile">
                  <SafetyOutlined />
                </div>
                <Typography.Title level={4}>{t('pin.recovery.title')}</Typography.Title>
                <Typography.Paragraph type="secondary">{t('pin.recovery.description')}</Typography.Paragraph>
              </div>
              <Typography.Text type="secondary">{t('pin.recovery.question')}</Typography.Text>
              <Typography.Paragraph strong data-testid="secret-question-text">
                {questionLabel(questionLoaded ? question : null, t)}
              </Typography.Paragraph>
              <Typography.Text type="secondary">{t('pin.recovery.answer')}</Typography.Text>
              <Input
                data-testid="recovery-answer"
                size="large"
                autoFocus
                style={{ marginTop: 6 }}
                value={answer}
                placeholder={t('pin.recovery.answer')}
                onChange={(event) => setAnswer(event.target.value)}
                onPressEnter={() => void checkAnswer()}
              />
              {errorLine}
              <Button type="primary" size="large" block loading={busy} disabled={!answer} style={{ marginTop: 16 }} onClick={() => void checkAnswer()}>
                {t('common.confirm')}
              </Button>
            </div>
          )}
          {step === 1 && (
            <div className="page-center">
              <div className="page-icon-tile">
                <KeyOutlined />
              </div>
              <Typography.Title level={4}>{t('pin.recovery.newPin')}</Typography.Title>
              <PinInput key="new" value={newPin} onChange={setNewPin} error={error !== null} label={t('pin.recovery.newPin')} />
              {errorLine}
              <Button type="primary" size="large" block disabled={newPin.length !== PIN_LENGTH} style={{ marginTop: 16 }} onClick={nextFromPin}>
                {t('common.next')}
              </Button>
            </div>
          )}
          {step === 2 && (
            <div className="page-center">
              <div className="page-icon-tile">
                <LockOutlined />
              </div>
              <Typography.Title level={4}>{t('pin.recovery.confirmNewPin')}</Typography.Title>
              <PinInput key="confirm" value={confirmation} onChange={setConfirmation} error={error !== null} label={t('pin.recovery.confirmNewPin')} />
              {errorLine}
              <div className="card-actions">
                <Button onClick={() => { setError(null); setStep(1); }}>{t('common.back')}</Button>
                <Button type="primary" loading={busy} disabled={confirmation.length !== PIN_LENGTH} onClick={() => void save()}>
                  {t('common.confirm')}
                </Button>
              </div>
            </div>
          )}
        </HCard>
      </div>
    </div>
  );
}
