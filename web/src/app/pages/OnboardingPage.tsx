/**
 * "/onboarding": a new family picks the language, reads three slides and names the child, then
 * sets the parent PIN; a family with an account pairs this device with a code instead, and the
 * page completes onboarding itself.
 */
import { useState } from 'react';
import { Button, Typography } from 'antd';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { adoptPairedProfile, MIN_CODE_LENGTH, pairingErrorKey, pairWithCode } from '../flows/pairing';
import { isBackendConfigured } from '@/config/backend';
import { HCard } from '@/components/HCard';
import { ChildNameStep } from './onboarding/ChildNameStep';
import { LanguageChoice } from './onboarding/LanguageChoice';
import { FeatureSlides, SLIDES } from './onboarding/FeatureSlides';
import { PairingStep } from './onboarding/PairingStep';
import '@/styles/page.css';
import './pages.css';

type Step = 'welcome' | 'features' | 'childName' | 'pairing';

export function OnboardingPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [step, setStep] = useState<Step>('welcome');
  const [slide, setSlide] = useState(0);
  const [childName, setChildName] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [pairError, setPairError] = useState<string | null>(null);

  const saveChildName = async () => {
    const name = childName.trim();
    if (!name) {
      toast.error(t('onboarding.childName.required'));
      return;
    }
    try {
      await useSettingsStore.getState().updateSettings({ childName: name });
      navigate(paths.pinSetup);
    } catch (error) {
      console.error('Failed to save child name', error);
      toast.error(t('errors.saveError'));
    }
  };

  const pair = async () => {
    if (!isBackendConfigured()) return;
    if (code.length < MIN_CODE_LENGTH) {
      toast.error(t('cloud.pairing.invalidCode'));
      return;
    }
    setBusy(true);
    setPairError(null);
    try {
      const result = await pairWithCode(code);
      if (!result.success) {
        setPairError(t(pairingErrorKey(result.error)));
        return;
      }
      toast.success(t('cloud.pairing.success'));
      if (!(await adoptPairedProfile(result.profileId))) toast.warning(t('cloud.pairing.noProfileError'));
      await useSettingsStore.getState().updateSettings({ onboardingCompleted: true });
      await useAuthStore.getState().checkPinStatus();
      navigate(paths.root);
    } catch (error) {
      console.error('Pairing failed:', error);
      setPairError(t('cloud.pairing.error'));
    } finally {
      setBusy(false);
    }
  };

  const openPairing = () => {
    setCode('');
    setPairError(null);
    setStep('pairing');
  };

  return (
    <div className="page-backdrop">
      <LanguageChoice />
      <div className="page-column">
        <div className="onboarding-hero">
          <img src="/logo.png" alt="Holvanta Logo" width={88} height={88} />
          <Typography.Title level={2}>{t('onboarding.welcome.title')}</Typography.Title>
          <Typography.Paragraph type="secondary">{t('onboarding.welcome.description')}</Typography.Paragraph>
        </div>

        {step === 'welcome' && (
          <HCard look="glass">
            <Typography.Paragraph strong>{t('onboarding.welcome.chooseSetup')}</Typography.Paragraph>
            <Button type="primary" size="large" block onClick={() => { setSlide(0); setStep('features'); }}>
              {t('onboarding.welcome.newUser')}
            </Button>
            <Button size="large" block style={{ marginTop: 12 }} onClick={openPairing}>
              {t('onboarding.alreadyHaveAccount')}
            </Button>
          </HCard>
        )}

        {step === 'features' && <FeatureSlides slide={slide} onSlide={setSlide} onLeave={() => setStep('welcome')} onDone={() => setStep('childName')} />}

        {step === 'childName' && (
          <ChildNameStep
            childName={childName}
            onChange={setChildName}
            onSave={() => void saveChildName()}
            onBack={() => {
              setSlide(SLIDES.length - 1);
              setStep('features');
            }}
          />
        )}

        {step === 'pairing' && (
          <PairingStep
            code={code}
            onCode={(value) => {
              setCode(value);
              setPairError(null);
            }}
            error={pairError}
            busy={busy}
            onPair={() => void pair()}
            onBack={() => setStep('welcome')}
          />
        )}
      </div>
    </div>
  );
}
