import { Divider, Tag, Tooltip, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import type { DailyState } from '@/lib/agentRecords';
import { CountdownDisplay } from '@/features/timer/components/CountdownDisplay';
import { HCard } from '@/components/HCard';
import { isOvertime, wholeMinutes } from '../duration';

export interface Budget {
  limit: number;
  allowed: number;
  used: number;
  remaining: number;
  overtime: number;
}

const Line = ({ label, value, colour, bold, testId }: { label: string; value: string; colour?: string; bold?: boolean; testId?: string }) => (
  <div className="setting-row" style={{ fontWeight: bold ? 700 : undefined }}>
    <span>{label}</span>
    <span style={{ color: colour }} data-testid={testId}>
      {value}
    </span>
  </div>
);

export function TodayCard({ budget, day, duration }: { budget: Budget; day: DailyState | null; duration(minutes: number, signed?: boolean): string }) {
  const { t } = useTranslation();
  const manual = wholeMinutes(day?.manualMinutes ?? 0);
  const extra = wholeMinutes(day?.extraMinutes ?? 0);
  const offTimer = day?.offTimerMinutes ?? 0;
  return (
    <HCard look="glass">
      <div style={{ display: 'flex', gap: 24, flexWrap: 'wrap' }}>
        <div style={{ flex: 1, minWidth: 220 }}>
          <Typography.Text type="secondary">{t('parent.dashboard.remainingTime')}</Typography.Text>
          <CountdownDisplay remainingMinutes={budget.remaining} totalMinutes={budget.allowed} size="medium" />
          {isOvertime(budget.overtime) && (
            <Tag color="error" data-testid="overtime">
              {`⚠️ ${t('child.dashboard.overtime')} : ${duration(budget.overtime)}`}
            </Tag>
          )}
        </div>
        <div style={{ flex: 1, minWidth: 240 }}>
          <Line label={t('child.dashboard.todayLimit')} value={duration(budget.limit)} testId="today-limit" />
          {manual !== 0 && (
            <Line label={t('parent.dashboard.manualAdjustment')} value={duration(manual, true)} colour={manual > 0 ? '#2BB673' : '#f5222d'} />
          )}
          {extra !== 0 && <Line label={t('parent.dashboard.extraTime')} value={duration(extra, true)} colour="#2BB673" />}
          <Divider style={{ margin: '8px 0' }} />
          <Line
            bold
            label={t('child.dashboard.timeUsed')}
            value={duration(budget.used)}
            colour={isOvertime(budget.overtime) ? '#f5222d' : '#D9531A'}
            testId="time-used"
          />
          {offTimer >= 1 && (
            <Tooltip title={t('parent.dashboard.offTimerHint')}>
              <div>
                <Line label={t('parent.dashboard.offTimer')} value={duration(offTimer)} colour="#C8851A" />
              </div>
            </Tooltip>
          )}
        </div>
      </div>
    </HCard>
  );
}
