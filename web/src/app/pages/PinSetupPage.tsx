/**
 * "/pin-setup": the parent chooses the six-digit PIN, confirms it and picks a secret question.
 * Finishing completes onboarding and, for a new family, creates and logs in the child's profile.
 */
import { useState } from 'react';
import { Button, Input, Select, Typography } from 'antd';
import { LockOutlined, SafetyOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { agentErrorText } from '@/lib/agentErrors';
import { PinInput } from '@/features/pin/components/PinInput';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { loginProfile } from '../flows/login';
import { completeOnboarding } from '../flows/onboarding';
import { PIN_LENGTH, PinError, PinStepsFrame, StepHeading, pinProblem } from './PinSteps';
import './pages.css';
import { untitled } from '@/lib/untitled';

export { PIN_LENGTH };
export const SECRET_QUESTIONS = ['pet', 'school', 'city', 'book', 'movie'] as const;

export function PinSetupPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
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
      await useAuthStore.getState().setupPin(pin, question, trimmedAnswer);
      await useCloudStore.getState().pushParentPin(pin);
      await completeOnboarding();
      const auth = useAuthStore.getState();
      await auth.loadProfiles();
      const childName = useSettingsStore.getState().settings.childName?.trim();
      if (childName) {
        if (useAuthStore.getState().profiles.length === 0) {
          await auth.createProfile(childName);
          await auth.loadProfiles();
        }
        // The agent's first start made a profile, which naming the child on the onboarding page
        // renamed: that one is the child's and is logged in like a new one.
        const child = useAuthStore.getState().profiles.find((profile) => profile.name === childName);
        if (child && !useAuthStore.getState().activeProfile) await loginProfile(child.id);
      }
      await useSettingsStore.getState().updateSettings({ autoLoginMode: 'last_active' });
      toast.success(t('common.success'));
      navigate(paths.child);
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
