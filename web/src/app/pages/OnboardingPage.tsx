/**
 * "/onboarding": a new family picks the language, reads three slides and names the child, then
 * sets the parent PIN; a family with an account pairs this device with a code instead, and the
 * page completes onboarding itself.
 */
import { useState, type ReactNode } from 'react';
import { Alert, Button, Input, Select, Steps, Typography } from 'antd';
import { ClockCircleOutlined, CloudSyncOutlined, LineChartOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { applyLanguage, normaliseLanguage } from '@/i18n';
import { toast } from '@/lib/toast';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { adoptPairedProfile, MAX_CODE_LENGTH, MIN_CODE_LENGTH, pairingErrorKey, pairWithCode } from '../flows/pairing';
import { isBackendConfigured } from '@/config/backend';
import { HCard } from '@/components/HCard';
import { colors } from '../theme';
import './pages.css';

type Step = 'welcome' | 'features' | 'childName' | 'pairing';

const SLIDES: Array<{ title: string; description: string; colour: string; icon: ReactNode }> = [
  { title: 'onboarding.features.timeControl', description: 'onboarding.features.timeControlDesc', colour: '#4ade80', icon: <ClockCircleOutlined /> },
  { title: 'onboarding.features.activity', description: 'onboarding.features.activityDesc', colour: '#60a5fa', icon: <LineChartOutlined /> },
  { title: 'onboarding.features.remote', description: 'onboarding.features.remoteDesc', colour: '#f472b6', icon: <CloudSyncOutlined /> },
];

export function OnboardingPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const language = normaliseLanguage(useSettingsStore((s) => s.settings.language));
  const [step, setStep] = useState<Step>('welcome');
  const [slide, setSlide] = useState(0);
  const [childName, setChildName] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [pairError, setPairError] = useState<string | null>(null);

  const chooseLanguage = (lang: string) => {
    applyLanguage(lang);
    useSettingsStore
      .getState()
      .setLanguage(lang)
      .catch((error: unknown) => console.error('Failed to save the language:', error));
  };

  const saveChildName = async () => {
    const name = childName.trim();
    if (!name) {
      toast.error(t('onboarding.childName.required'));
      return;
    }
    try {
      await useSettingsStore.getState().updateSettings({ childName: name });
      navigate('/pin-setup');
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
      navigate('/');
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
      <Select
        className="onboarding-language"
        style={{ width: 120 }}
        value={language}
        onChange={chooseLanguage}
        options={[
          { value: 'tr', label: 'Türkçe' },
          { value: 'en', label: 'English' },
        ]}
        aria-label="language"
      />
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

        {step === 'features' && (
          <HCard look="glass">
            <Steps size="small" current={slide} items={SLIDES.map(() => ({}))} style={{ marginBottom: 24 }} />
            {/* Every slide takes the same cell, the others unseen, so the buttons below keep their place. */}
            <div className="feature-slides">
              {SLIDES.map((item, index) => (
                <div key={item.title} className="feature-slide" aria-hidden={index !== slide} style={{ visibility: index === slide ? 'visible' : 'hidden' }}>
                  <div className="feature-icon" style={{ color: item.colour, background: `${item.colour}22` }}>
                    {item.icon}
                  </div>
                  <Typography.Title level={4}>{t(item.title)}</Typography.Title>
                  <Typography.Paragraph type="secondary">{t(item.description)}</Typography.Paragraph>
                </div>
              ))}
            </div>
            <div className="feature-dots">
              {SLIDES.map((item, index) => (
                <button
                  key={item.title}
                  type="button"
                  aria-label={t(item.title)}
                  className={index === slide ? 'feature-dot feature-dot--current' : 'feature-dot'}
                  onClick={() => setSlide(index)}
                />
              ))}
            </div>
            <div className="card-actions">
              <Button onClick={() => (slide === 0 ? setStep('welcome') : setSlide(slide - 1))}>{t('common.back')}</Button>
              <Button type="primary" onClick={() => (slide === SLIDES.length - 1 ? setStep('childName') : setSlide(slide + 1))}>
                {t('common.next')}
              </Button>
            </div>
          </HCard>
        )}

        {step === 'childName' && (
          <HCard look="glass">
            <Typography.Title level={4}>{t('onboarding.childName.title')}</Typography.Title>
            <Typography.Paragraph type="secondary">{t('onboarding.childName.description')}</Typography.Paragraph>
            <Input
              size="large"
              autoFocus
              data-testid="child-name"
              value={childName}
              placeholder={t('onboarding.childName.placeholder')}
              onChange={(event) => setChildName(event.target.value)}
              onPressEnter={() => void saveChildName()}
            />
            <div className="card-actions">
              <Button onClick={() => { setSlide(SLIDES.length - 1); setStep('features'); }}>{t('common.back')}</Button>
              <Button type="primary" disabled={childName.trim() === ''} onClick={() => void saveChildName()}>
                {t('onboarding.childName.next')}
              </Button>
            </div>
          </HCard>
        )}

        {step === 'pairing' && (
          <HCard look="glass">
            <Typography.Title level={4}>{t('cloud.pairing.title')}</Typography.Title>
            <Typography.Paragraph type="secondary">{t('cloud.pairing.enterCode')}</Typography.Paragraph>
            <Input
              size="large"
              autoFocus
              data-testid="pairing-code"
              className="pairing-code"
              value={code}
              maxLength={MAX_CODE_LENGTH}
              placeholder="XXXXXXXX"
              onChange={(event) => {
                setCode(event.target.value.toUpperCase());
                setPairError(null);
              }}
              onPressEnter={() => void pair()}
            />
            {pairError && <Alert type="error" showIcon message={pairError} style={{ marginTop: 12 }} />}
            {!isBackendConfigured() && <Alert type="warning" showIcon data-testid="no-backend" message={t('cloud.pairing.noBackend')} style={{ marginTop: 12 }} />}
            <Typography.Paragraph type="secondary" style={{ marginTop: 12, whiteSpace: 'pre-line', fontSize: 12, color: colors.textTertiary }}>
              {t('cloud.pairing.howToGetDesc')}
            </Typography.Paragraph>
            <div className="card-actions">
              <Button onClick={() => setStep('welcome')}>{t('common.back')}</Button>
              <Button type="primary" loading={busy} disabled={code.length < MIN_CODE_LENGTH || !isBackendConfigured()} onClick={() => void pair()}>
                {t('cloud.pairing.pair')}
              </Button>
            </div>
          </HCard>
        )}
      </div>
    </div>
  );
}
