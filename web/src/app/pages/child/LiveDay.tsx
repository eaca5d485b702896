/**
 * The parts of the child's home that follow today's figures: the main card with the countdown, the
 * overtime line and the session's times, and the ledger. Only the pieces that move are drawn again
 * as the countdown ticks; the card and the ledger around them are memoised.
 */
import dayjs from 'dayjs';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { ChildTimeCard, OvertimeLine } from '@/features/timer/components/ChildTimeCard';
import { CountdownDisplay } from '@/features/timer/components/CountdownDisplay';
import { TimeLedger, UsedRow } from '@/features/timer/components/TimeLedger';
import { useDayFigures as useFiguresFor } from '@/features/timer/hooks/useDayFigures';
import { useMinuteClock } from '@/features/timer/hooks/useMinuteClock';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useWindowVisibility } from '@/features/window/windowVisibility';
import { TickText } from '@/components/TickText';

const n = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Today's figures as the countdown moves them, with the settings' daily limit. */
const useDayFigures = () => useFiguresFor(useSettingsStore((s) => s.settings.dailyLimitMinutes));

function LiveCountdown() {
  const { shownRemaining, allowed } = useDayFigures();
  return <CountdownDisplay remainingMinutes={shownRemaining} totalMinutes={allowed} size="large" showProgress />;
}

function LiveOvertime() {
  return <OvertimeLine overtime={useDayFigures().overtime} />;
}

/**
 * Now plus the minutes left. While the countdown moves, each tick draws it; while it stands (paused,
 * idle, locked) the end moves on with the clock, drawn at each minute while the window can be seen.
 */
function LiveSessionEnd() {
  const { remaining } = useDayFigures();
  const ticking = useTimerStore((s) => s.isRunning && !s.idlePaused && !s.osLocked);
  const { seen } = useWindowVisibility();
  useMinuteClock(!ticking && seen);
  return <TickText text={dayjs().add(remaining, 'minute').format('HH:mm')} />;
}

function LiveUsed() {
  const { used, overtime } = useDayFigures();
  return <UsedRow used={used} overtime={overtime} />;
}

const liveCountdown = <LiveCountdown />;
const liveOvertime = <LiveOvertime />;
const liveSessionEnd = <LiveSessionEnd />;
const liveUsed = <LiveUsed />;

export function LiveTimeCard(props: { isRunning: boolean; idlePaused: boolean; siteTracking: boolean; sessionStartTime: string | null }) {
  const hasDay = useTimerStore((s) => s.dailyState !== null);
  const isActive = useTimerStore((s) => s.dailyState?.isActive === true);
  return <ChildTimeCard hasDay={hasDay} isActive={isActive} countdown={liveCountdown} overtime={liveOvertime} sessionEnd={liveSessionEnd} {...props} />;
}

export function LiveLedger() {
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
