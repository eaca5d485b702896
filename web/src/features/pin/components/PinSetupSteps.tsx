/**
 * The parent chooses the six-digit PIN, confirms it and picks a secret question with its answer.
 * Wrong lengths and a differing confirmation are caught here and never reach the agent; what
 * finishing does is the caller's (`onFinish`), and its failure is shown under the last step.
 */
import { useState } from 'react';
import { Button, Input, Select, Typography } from 'antd';
import { LockOutlined, SafetyOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { agentErrorText } from '@/lib/agentErrors';
import { untitled } from '@/lib/untitled';
import { PIN_LENGTH, SECRET_QUESTIONS, pinProblem } from '../pinRules';
import { PinInput } from './PinInput';
import { PinError, PinStepsFrame, StepHeading } from './PinSteps';
import '@/styles/page.css';

export interface PinSetupStepsProps {
  /** The answer is trimmed. */
  onFinish(pin: string, question: string, answer: string): Promise<void>;
}

export function PinSetupSteps({ onFinish }: PinSetupStepsProps) {
  const { t } = useTranslation();
  const [step, setStep] = useState(0);
  const [pin, setPin] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [question, setQuestion] = useState<string | undefined>(undefined);
  const [answer, setAnswer] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const nextFromPin = () => {
    const problem = pinProblem(pin);
    setError(problem && t(problem));
    if (!problem) setStep(1);
  };

  const nextFromConfirmation = () => {
    const problem = pinProblem(confirmation, pin);
    setError(problem && t(problem));
    if (problem === 'pin.setup.mismatch') setConfirmation('');
    if (!problem) setStep(2);
  };

  // An answer of spaces is no answer: the agent trims it too, and would refuse it.
  const trimmedAnswer = answer.trim();
  const canFinish = Boolean(question) && trimmedAnswer !== '';

  const finish = async () => {
    if (!question || !trimmedAnswer) {
      setError(t('common.error'));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await onFinish(pin, question, trimmedAnswer);
    } catch (failure) {
      setError(agentErrorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <PinStepsFrame step={step}>
      {step === 0 && (
        <div className="page-center">
          <StepHeading icon={<LockOutlined />} title={t('pin.setup.title')} description={t('pin.setup.description')} />
          <Typography.Paragraph strong>{t('pin.setup.enterPin')}</Typography.Paragraph>
          <PinInput key="pin" value={pin} onChange={setPin} error={error !== null} label={t('pin.setup.enterPin')} />
          <PinError error={error} />
          <Button type="primary" size="large" block style={{ marginTop: 20 }} disabled={pin.length !== PIN_LENGTH} onClick={nextFromPin}>
            {t('common.next')}
          </Button>
        </div>
      )}
      {step === 1 && (
        <div className="page-center">
          <StepHeading icon={<LockOutlined />} title={t('pin.setup.confirmPin')} />
          <PinInput key="confirm" value={confirmation} onChange={setConfirmation} error={error !== null} label={t('pin.setup.confirmPin')} />
          <PinError error={error} />
          <div className="card-actions">
            <Button onClick={() => { setError(null); setStep(0); }}>{t('common.back')}</Button>
            <Button type="primary" disabled={confirmation.length !== PIN_LENGTH} onClick={nextFromConfirmation}>
              {t('common.next')}
            </Button>
          </div>
        </div>
      )}
      {step === 2 && (
        <div>
          <div className="page-center">
            <StepHeading icon={<SafetyOutlined />} title={t('pin.secretQuestion.title')} description={t('pin.secretQuestion.description')} />
          </div>
          <Typography.Text strong>{t('pin.secretQuestion.selectQuestion')}</Typography.Text>
          <Select
            data-testid="secret-question"
            style={{ width: '100%', margin: '6px 0 16px' }}
            size="large"
            value={question}
            placeholder={t('pin.secretQuestion.selectQuestion')}
            onChange={setQuestion}
            options={untitled(SECRET_QUESTIONS.map((key) => ({ value: key, label: t(`pin.secretQuestion.questions.${key}`) })))}
          />
          <Typography.Text strong>{t('pin.secretQuestion.enterAnswer')}</Typography.Text>
          <Input
            data-testid="secret-answer"
            size="large"
            style={{ marginTop: 6 }}
            value={answer}
            placeholder={t('pin.secretQuestion.enterAnswer')}
            onChange={(event) => setAnswer(event.target.value)}
            onPressEnter={() => canFinish && void finish()}
          />
          <PinError error={error} />
          <div className="card-actions">
            <Button onClick={() => { setError(null); setStep(1); }}>{t('common.back')}</Button>
            <Button type="primary" loading={busy} disabled={!canFinish} onClick={() => void finish()}>
              {t('common.finish')}
            </Button>
          </div>
        </div>
      )}
    </PinStepsFrame>
  );
}
