/**
 * "/child": the greeting, today's countdown card, the start and pause button with the ways to ask
 * for time and to write to the parent, and the ledger of today's allowance (child/LiveDay.tsx).
 * What the timer does as time runs is the timer's (useChildTimer); the page gives it the settings
 * and the overlay notice, and child/useChildHomeButton.ts wires its button to the parent PIN and to
 * the window in hidden mode.
 */
import { Typography } from 'antd';
import dayjs from 'dayjs';
import { useTranslation } from 'react-i18next';
import { currentLanguage } from '@/i18n';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useAgentDayChanges } from '@/features/timer/hooks/useAgentDayChanges';
import { useChildTimerDuties } from '@/features/timer/hooks/useChildTimer';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { notifyOverlay } from '@/features/messages/api/overlayNotice';
import { useSiteTracking } from '@/features/activity/hooks/useSiteTracking';
import { PausePinDialog } from '@/features/pin/components/PausePinDialog';
import { LiveLedger, LiveTimeCard } from './child/LiveDay';
import { ChildActions } from './child/ChildActions';
import { useChildHomeButton } from './child/useChildHomeButton';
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
  const childName = useSettingsStore((s) => s.settings.childName);
  const siteTracking = useSiteTracking();
  const { toggle, pausePin, pauseOpen, closePause } = useChildHomeButton();
  useAgentDayChanges();

  return (
    <div className="child-home">
      <Typography.Title level={2} style={{ marginBottom: 0 }}>
        {childName ? t('child.dashboard.greeting', { name: childName }) : t('child.dashboard.greetingDefault')}
      </Typography.Title>
      <Typography.Paragraph type="secondary">{dayjs().locale(i18n.language).format('dddd, D MMMM YYYY')}</Typography.Paragraph>
      <ChildTimerDuties />
      <LiveTimeCard isRunning={isRunning} idlePaused={idlePaused} siteTracking={siteTracking} sessionStartTime={sessionStartTime} />
      <ChildActions isRunning={isRunning} onToggle={() => void toggle()} />
      <LiveLedger />
      <PausePinDialog open={pauseOpen} prompt={pausePin} onClose={closePause} />
    </div>
  );
}
