/**
 * "/pin-recovery": the answer to the secret question opens the agent's parent session, which
 * then lets the parent choose a new PIN.
 */
import { useEffect, useState } from 'react';
import { Button, Input, Typography } from 'antd';
import { ArrowLeftOutlined, KeyOutlined, LockOutlined, SafetyOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { agentErrorText } from '@/lib/agentErrors';
import { i18n } from '@/i18n';
import { PinInput } from '@/features/pin/components/PinInput';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { SECRET_QUESTIONS } from './PinSetupPage';
import { PIN_LENGTH, PinError, PinStepsFrame, StepHeading, pinProblem } from './PinSteps';
import './pages.css';

/**
 * The Turkish labels of the questions as earlier versions worded them (addressing the parent as
 * "siz"): a question stored with one of them is still known.
 */
const EARLIER_LABELS: Readonly<Record<string, string>> = {
  'İlk evcil hayvanınızın adı neydi?': 'pet',
  'İlkokul öğretmeninizin adı neydi?': 'school',
  'Doğduğunuz şehir hangisi?': 'city',
  'En sevdiğiniz kitap hangisi?': 'book',
  'En sevdiğiniz film hangisi?': 'movie',
};

/** The stored question as the parent should read it: a known key (or one of its labels in either language) in the current language, else the stored text. */
export function questionLabel(stored: string | null, t: (key: string) => string): string {
  if (stored === null) return '...';
  const text = stored.trim();
  for (const key of SECRET_QUESTIONS) {
    const labelKey = `pin.secretQuestion.questions.${key}`;
    const labels = ['tr', 'en'].map((lng) => i18n.t(labelKey, { lng }));
    if (text === key || labels.includes(text) || EARLIER_LABELS[text] === key) return t(labelKey);
  }
  return text;
}

export function PinRecoveryPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const question = useAuthStore((s) => s.secretQuestion);
  // Reached from the parent's settings (Change PIN), Back returns there, still in parent mode.
  const backTo = useAuthStore((s) => s.isParentMode) ? paths.parent.settings : paths.pinEntry;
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

  const answered = answer.trim() !== '';

  const checkAnswer = async () => {
    if (!answered || busy) return;
    setBusy(true);
    setError(null);
    try {
      if (await useAuthStore.getState().verifySecretAnswer(answer.trim())) setStep(1);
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
      await useAuthStore.getState().resetPin(newPin);
      toast.success(t('pin.recovery.resetSuccess'));
      navigate(paths.pinEntry);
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
        <Button type="text" icon={<ArrowLeftOutlined />} onClick={() => navigate(backTo)} style={{ marginBottom: 12 }}>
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
