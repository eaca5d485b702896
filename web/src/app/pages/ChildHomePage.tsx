/**
 * "/child": the countdown with its progress bar, the start and pause button, the ways to ask for
 * time and to write to the parent, and the ledger of today's allowance. Warns as time runs out,
 * starts the timer by itself when the settings say so, and hides or shows the window around starts
 * and pauses in hidden mode (child/useChildTimer.ts).
 */
import { Alert, Button, Modal, Typography } from 'antd';
import { PauseCircleOutlined, PlayCircleOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useAgentDayChanges } from '@/features/timer/hooks/useAgentDayChanges';
import { allowedMinutes, todayLimit, usedTotalMinutes } from '@/features/timer/budget';
import { ChildTimeCard, OvertimeLine } from '@/features/timer/components/ChildTimeCard';
import { CountdownDisplay } from '@/features/timer/components/CountdownDisplay';
import { TimeLedger, UsedRow } from '@/features/timer/components/TimeLedger';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { TickText } from '@/components/TickText';
import { PinInput } from '@/features/pin/components/PinInput';
import { TimeRequestWidget } from '@/features/requests/components/TimeRequestWidget';
import { MessagesButton } from '@/features/messages/components/MessagesButton';
import { PIN_LENGTH } from './PinSetupPage';
import { useChildTimer, useChildTimerDuties } from './child/useChildTimer';
import './pages.css';

const n = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Today's figures as the countdown moves them. */
function useDayFigures() {
  const dailyState = useTimerStore((s) => s.dailyState);
  const limitRead = useTimerStore((s) => s.todayLimitMinutes);
  const dailyLimit = useSettingsStore((s) => s.settings.dailyLimitMinutes);
  const limit = todayLimit(limitRead, dailyLimit);
  const allowed = allowedMinutes(dailyState, limit);
  const used = usedTotalMinutes(dailyState);
  return {
    dailyState,
    limit,
    allowed,
    used,
    shownRemaining: Math.max(0, allowed - used),
    overtime: Math.max(0, used - allowed),
    remaining: n(dailyState?.remainingMinutes),
  };
}

// Only these follow the figures every second: the card and the ledger around them are memoised, and
// the page does not follow the figures at all.
function LiveCountdown() {
  const { shownRemaining, allowed } = useDayFigures();
  return <CountdownDisplay remainingMinutes={shownRemaining} totalMinutes={allowed} size="large" showProgress />;
}

function LiveOvertime() {
  return <OvertimeLine overtime={useDayFigures().overtime} />;
}

function LiveSessionEnd() {
  const end = dayjs().add(useDayFigures().remaining, 'minute').format('HH:mm');
  return <TickText text={end} />;
}

function LiveUsed() {
  const { used, overtime } = useDayFigures();
  return <UsedRow used={used} overtime={overtime} />;
}

const liveCountdown = <LiveCountdown />;
const liveOvertime = <LiveOvertime />;
const liveSessionEnd = <LiveSessionEnd />;
const liveUsed = <LiveUsed />;

function LiveTimeCard(props: { isRunning: boolean; idlePaused: boolean; siteTracking: boolean; sessionStartTime: string | null }) {
  const hasDay = useTimerStore((s) => s.dailyState !== null);
  const isActive = useTimerStore((s) => s.dailyState?.isActive === true);
  return <ChildTimeCard hasDay={hasDay} isActive={isActive} countdown={liveCountdown} overtime={liveOvertime} sessionEnd={liveSessionEnd} {...props} />;
}

function LiveLedger() {
  const { dailyState, limit, allowed } = useDayFigures();
  return (
    <TimeLedger
      limit={limit}
      allowed={allowed}
      manualMinutes={n(dailyState?.manualMinutes)}
      extraMinutes={n(dailyState?.extraMinutes)}
      othersBonus={n(dailyState?.othersBonus)}
      dayAdjust={n(dailyState?.dayAdjust)}
      usedRow={liveUsed}
    />
  );
}

function ChildTimerDuties() {
  useChildTimerDuties();
  return null;
}

export function ChildHomePage() {
  const { t, i18n } = useTranslation();
  const isRunning = useTimerStore((s) => s.isRunning);
  const idlePaused = useTimerStore((s) => s.idlePaused);
  const sessionStartTime = useTimerStore((s) => s.sessionStartTime);
  const canToggle = useTimerStore((s) => s.dailyState !== null && n(s.dailyState.remainingMinutes) > 0);
  // The date line is drawn again when the agent's day changes.
  useTimerStore((s) => s.dailyState?.date);
  const settings = useSettingsStore((s) => s.settings);
  const { siteTracking, pauseOpen, setPauseOpen, toggle, pausePin } = useChildTimer();
  useAgentDayChanges();

  return (
    <div className="child-home">
      <Typography.Title level={2} style={{ marginBottom: 0 }}>
        {settings.childName ? t('child.dashboard.greeting', { name: settings.childName }) : t('child.dashboard.greetingDefault')}
      </Typography.Title>
      <Typography.Paragraph type="secondary">{dayjs().locale(i18n.language).format('dddd, D MMMM YYYY')}</Typography.Paragraph>

      <ChildTimerDuties />
      <LiveTimeCard isRunning={isRunning} idlePaused={idlePaused} siteTracking={siteTracking} sessionStartTime={sessionStartTime} />

      <div className="child-actions">
        <Button
          type={isRunning ? 'default' : 'primary'}
          size="large"
          icon={isRunning ? <PauseCircleOutlined /> : <PlayCircleOutlined />}
          disabled={!canToggle}
          onClick={() => void toggle()}
          data-testid="timer-toggle"
        >
          {t(isRunning ? 'child.dashboard.pause' : 'child.dashboard.start')}
        </Button>
        <TimeRequestWidget layout="button" onApproved={(minutes) => toast.success(t('child.request.approved', { count: minutes }))} />
        <MessagesButton variant="dashboard" />
      </div>

      <LiveLedger />

      <Modal open={pauseOpen} centered title={t('pin.entry.title')} footer={null} onCancel={() => setPauseOpen(false)} destroyOnHidden>
        <div className="page-center">
          <Typography.Paragraph>{t('child.dashboard.pauseRequiresPin')}</Typography.Paragraph>
          <PinInput value={pausePin.pin} error={pausePin.wrongPin} label={t('pin.entry.title')} onChange={pausePin.change} />
          {pausePin.wrongPin && <Alert type="error" message={t('pin.entry.incorrect')} style={{ marginTop: 12 }} />}
          <Button type="primary" block size="large" style={{ marginTop: 16 }} disabled={pausePin.pin.length !== PIN_LENGTH} onClick={() => void pausePin.submit(pausePin.pin)}>
            {t('common.confirm')}
          </Button>
        </div>
      </Modal>
    </div>
  );
}
