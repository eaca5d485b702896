/**
 * "/child": the greeting, today's countdown card, the start and pause button with the ways to ask
 * for time and to write to the parent, and the ledger of today's allowance (child/LiveDay.tsx).
 * What the timer does as time runs is the timer's (useChildTimer); the page gives it the settings,
 * the overlay notice, the parent PIN for a pause, and the window's hiding and showing in hidden mode.
 */
import { useState } from 'react';
import { Typography } from 'antd';
import dayjs from 'dayjs';
import { useTranslation } from 'react-i18next';
import { currentLanguage } from '@/i18n';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useAgentDayChanges } from '@/features/timer/hooks/useAgentDayChanges';
import { useChildTimer, useChildTimerDuties } from '@/features/timer/hooks/useChildTimer';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { authApi } from '@/features/auth/api/authApi';
import { notifyOverlay } from '@/features/messages/api/overlayNotice';
import { useSiteTracking } from '@/features/activity/hooks/useSiteTracking';
import { windowApi } from '@/features/window/api/windowApi';
import { useParentPinPrompt } from '@/features/pin/hooks/useParentPinPrompt';
import { PausePinDialog } from '@/features/pin/components/PausePinDialog';
import { LiveLedger, LiveTimeCard } from './child/LiveDay';
import { ChildActions } from './child/ChildActions';
import './pages.css';

const notifyWarning = (title: string, body: string) => void notifyOverlay(title, body, currentLanguage());

// Apart from the page, so that the figures' changes draw only what follows them.
function ChildTimerDuties() {
  const settings = useSettingsStore((s) => s.settings);
  useChildTimerDuties(settings, notifyWarning);
  return null;
}

export function ChildHomePage() {
  const { t, i18n } = useTranslation();
  const isRunning = useTimerStore((s) => s.isRunning);
  const idlePaused = useTimerStore((s) => s.idlePaused);
  const sessionStartTime = useTimerStore((s) => s.sessionStartTime);
  // The date line is drawn again when the agent's day changes.
  useTimerStore((s) => s.dailyState?.date);
  const settings = useSettingsStore((s) => s.settings);
  const isPinSet = useAuthStore((s) => s.isPinSet);
  const siteTracking = useSiteTracking();
  const [pauseOpen, setPauseOpen] = useState(false);
  useAgentDayChanges();

  // Hidden mode: the window goes away once the timer runs and comes back when it stands.
  const hiddenHandling = settings.hiddenMode && settings.onboardingCompleted && isPinSet;
  const { toggle, stopAfterPin } = useChildTimer({
    pauseRequiresPin: settings.pauseRequiresPin,
    onStarted: () => {
      if (hiddenHandling) windowApi.hideWindow().catch((error: unknown) => console.error('Failed to hide window:', error));
    },
    onPaused: () => {
      if (hiddenHandling) windowApi.showWindow().catch((error: unknown) => console.error('Failed to show window:', error));
    },
    askPinToPause: () => {
      pausePin.reset();
      setPauseOpen(true);
    },
  });
  const pausePin = useParentPinPrompt(
    (pin) => useAuthStore.getState().verifyPin(pin),
    async () => {
      authApi.endParentSession().catch(() => undefined);
      setPauseOpen(false);
      await stopAfterPin();
    },
  );

  return (
    <div className="child-home">
      <Typography.Title level={2} style={{ marginBottom: 0 }}>
        {settings.childName ? t('child.dashboard.greeting', { name: settings.childName }) : t('child.dashboard.greetingDefault')}
      </Typography.Title>
      <Typography.Paragraph type="secondary">{dayjs().locale(i18n.language).format('dddd, D MMMM YYYY')}</Typography.Paragraph>
      <ChildTimerDuties />
      <LiveTimeCard isRunning={isRunning} idlePaused={idlePaused} siteTracking={siteTracking} sessionStartTime={sessionStartTime} />
      <ChildActions isRunning={isRunning} onToggle={() => void toggle()} />
      <LiveLedger />
      <PausePinDialog open={pauseOpen} prompt={pausePin} onClose={() => setPauseOpen(false)} />
    </div>
  );
}
