import dayjs from 'dayjs';
import { Typography } from 'antd';
import { memo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';
import { TickText } from '@/components/TickText';
import { useDurationText } from '../useDurationText';
import { isOvertime } from '../duration';

interface Props {
  /** Whether the agent has a day for the child (else "no time set"). */
  hasDay: boolean;
  /** Whether the day's session is active, for its start time. */
  isActive: boolean;
  isRunning: boolean;
  idlePaused: boolean;
  siteTracking: boolean;
  sessionStartTime: string | null;
  /** The parts that move every second, each following the figures itself: the countdown, the
   * overtime line and the session's end. */
  countdown: ReactNode;
  overtime: ReactNode;
  sessionEnd: ReactNode;
}

/** The child home's main card: the countdown, the idle and site notes, the overtime, the session's times.
 * Memoised, so that the countdown's tick draws only the parts that move, not the card around them. */
export const ChildTimeCard = memo(function ChildTimeCard({ hasDay, isActive, isRunning, idlePaused, siteTracking, sessionStartTime, countdown, overtime, sessionEnd }: Props) {
  const { t } = useTranslation();
  return (
    <HCard look="gradient" className="child-main-card">
      <Typography.Text type="secondary">{t('child.dashboard.timeRemaining')}</Typography.Text>
      {hasDay ? countdown : <Typography.Title level={3}>{t('child.dashboard.noTimeSet')}</Typography.Title>}
      {isRunning && idlePaused && (
        <div className="idle-banner" role="status">
          <span className="idle-dot" />
          <span className="idle-dot" />
          <strong>{t('child.dashboard.idlePaused')}</strong> {t('child.dashboard.idlePausedDesc')}
        </div>
      )}
      {siteTracking && <Typography.Paragraph type="secondary">{t('child.dashboard.sitesShared')}</Typography.Paragraph>}
      {overtime}
      <div className="session-times">
        <div>
          <Typography.Text type="secondary">{t('child.dashboard.sessionStart')}</Typography.Text>
          <div className="session-time">{isActive && sessionStartTime ? dayjs(sessionStartTime).format('HH:mm') : '--:--'}</div>
        </div>
        <div>
          <Typography.Text type="secondary">{t('child.dashboard.sessionEnd')}</Typography.Text>
          <div className="session-time">{hasDay ? sessionEnd : '--:--'}</div>
        </div>
      </div>
    </HCard>
  );
});

/** The overtime line, shown while the time used is over the allowed total. */
export function OvertimeLine({ overtime }: { overtime: number }) {
  const { t } = useTranslation();
  const duration = useDurationText();
  if (!isOvertime(overtime)) return null;
  return (
    <Typography.Paragraph type="danger" data-testid="overtime">
      {'⚠️ '}
      {t('child.dashboard.overtime')}
      {': '}
      <TickText text={duration(overtime)} />
    </Typography.Paragraph>
  );
}
