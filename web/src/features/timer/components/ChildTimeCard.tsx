import dayjs from 'dayjs';
import { Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import type { DailyState } from '@/lib/agentRecords';
import { HCard } from '@/components/HCard';
import { useDurationText } from '../useDurationText';
import { CountdownDisplay } from './CountdownDisplay';

interface Props {
  dailyState: DailyState | null;
  /** What the countdown shows: the allowed total less the used total, at least 0. */
  shownRemaining: number;
  allowed: number;
  overtime: number;
  /** The agent's own remaining minutes, which the session's end is reckoned from. */
  remaining: number;
  isRunning: boolean;
  idlePaused: boolean;
  siteTracking: boolean;
  sessionStartTime: string | null;
}

/** The child home's main card: the countdown, the idle and site notes, the overtime, the session's times. */
export function ChildTimeCard({ dailyState, shownRemaining, allowed, overtime, remaining, isRunning, idlePaused, siteTracking, sessionStartTime }: Props) {
  const { t } = useTranslation();
  const duration = useDurationText();
  const clock = (iso: string) => dayjs(iso).format('HH:mm');
  return (
    <HCard look="gradient" className="child-main-card">
      <Typography.Text type="secondary">{t('child.dashboard.timeRemaining')}</Typography.Text>
      {dailyState ? (
        <CountdownDisplay remainingMinutes={shownRemaining} totalMinutes={allowed} size="large" showProgress />
      ) : (
        <Typography.Title level={3}>{t('child.dashboard.noTimeSet')}</Typography.Title>
      )}
      {isRunning && idlePaused && (
        <div className="idle-banner" role="status">
          <span className="idle-dot" />
          <span className="idle-dot" />
          <strong>{t('child.dashboard.idlePaused')}</strong> {t('child.dashboard.idlePausedDesc')}
        </div>
      )}
      {siteTracking && <Typography.Paragraph type="secondary">{t('child.dashboard.sitesShared')}</Typography.Paragraph>}
      {overtime > 0 && (
        <Typography.Paragraph type="danger" data-testid="overtime">
          {'⚠️ '}
          {t('child.dashboard.overtime')}
          {': '}
          {duration(overtime)}
        </Typography.Paragraph>
      )}
      <div className="session-times">
        <div>
          <Typography.Text type="secondary">{t('child.dashboard.sessionStart')}</Typography.Text>
          <div className="session-time">{dailyState?.isActive && sessionStartTime ? clock(sessionStartTime) : '--:--'}</div>
        </div>
        <div>
          <Typography.Text type="secondary">{t('child.dashboard.sessionEnd')}</Typography.Text>
          <div className="session-time">{dailyState ? dayjs().add(remaining, 'minute').format('HH:mm') : '--:--'}</div>
        </div>
      </div>
    </HCard>
  );
}
