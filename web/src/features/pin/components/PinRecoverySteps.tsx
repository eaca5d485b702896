/**
 * The parent who forgot the PIN answers the secret question chosen at set-up; a right answer opens
 * the agent's parent session, and the parent then chooses a new PIN and confirms it. Where Back
 * and a saved PIN lead is the caller's.
 */
import { useState } from 'react';
import { Button, Input, Typography } from 'antd';
import { ArrowLeftOutlined, KeyOutlined, LockOutlined, SafetyOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { agentErrorText } from '@/lib/agentErrors';
import { PIN_LENGTH, pinProblem } from '../pinRules';
import { questionLabel } from '../secretQuestion';
import { PinInput } from './PinInput';
import { PinError, PinStepsFrame, StepHeading } from './PinSteps';
import '@/styles/page.css';

export interface PinRecoveryStepsProps {
  /** The stored question, null while it is being read. */
  question: string | null;
  /** The agent's check of the trimmed answer (false for a wrong one or a lock-out). */
  verifyAnswer(answer: string): Promise<boolean>;
  resetPin(newPin: string): Promise<void>;
  onReset(): void;
  onBack(): void;
}

export function PinRecoverySteps({ question, verifyAnswer, resetPin, onReset, onBack }: PinRecoveryStepsProps) {
  const { t } = useTranslation();
  const [step, setStep] = useState(0);
  const [answer, setAnswer] = useState('');
  const [newPin, setNewPin] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const answered = answer.trim() !== '';

  const checkAnswer = async () => {
    if (!answered || busy) return;
    setBusy(true);
    setError(null);
    try {
      if (await verifyAnswer(answer.trim())) setStep(1);
      else setError(t('pin.recovery.incorrectAnswer'));
    } catch (failure) {
      setError(agentErrorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const nextFromPin = () => {
    const problem = pinProblem(newPin);
    setError(problem && t(problem));
    if (!problem) setStep(2);
  };

  const save = async () => {
    const problem = pinProblem(confirmation, newPin);
    setError(problem && t(problem));
    if (problem === 'pin.setup.mismatch') setConfirmation('');
    if (problem) return;
    setBusy(true);
    try {
      await resetPin(newPin);
      onReset();
    } catch (failure) {
      setError(agentErrorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const errorLine = <PinError error={error} />;

  return (
    <PinStepsFrame
      step={step}
      top={
        <Button type="text" icon={<ArrowLeftOutlined />} onClick={onBack} style={{ marginBottom: 12 }}>
          {t('common.back')}
        </Button>
      }
    >
      {step === 0 && (
        <div>
          <div className="page-center">
            <StepHeading icon={<SafetyOutlined />} title={t('pin.recovery.title')} description={t('pin.recovery.description')} />
          </div>
          <Typography.Text type="secondary">{t('pin.recovery.question')}</Typography.Text>
          <Typography.Paragraph strong data-testid="secret-question-text">
            {questionLabel(question, t)}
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
          <Button type="primary" size="large" block loading={busy} disabled={!answered} style={{ marginTop: 16 }} onClick={() => void checkAnswer()}>
            {t('common.confirm')}
          </Button>
        </div>
      )}
      {step === 1 && (
        <div className="page-center">
          <StepHeading icon={<KeyOutlined />} title={t('pin.recovery.newPin')} />
          <PinInput key="new" value={newPin} onChange={setNewPin} error={error !== null} label={t('pin.recovery.newPin')} />
          {errorLine}
          <Button type="primary" size="large" block disabled={newPin.length !== PIN_LENGTH} style={{ marginTop: 16 }} onClick={nextFromPin}>
            {t('common.next')}
          </Button>
        </div>
      )}
      {step === 2 && (
        <div className="page-center">
          <StepHeading icon={<LockOutlined />} title={t('pin.recovery.confirmNewPin')} />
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
    </PinStepsFrame>
  );
}
