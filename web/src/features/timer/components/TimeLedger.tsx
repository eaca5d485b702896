import { useTranslation } from 'react-i18next';
import type { DailyState } from '@/lib/agentRecords';
import { HCard } from '@/components/HCard';
import { useDurationText } from '../useDurationText';

const GREEN = '#2BB673';
const RED = '#f5222d';
const n = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function LedgerRow({ label, value, colour, strong }: { label: string; value: string; colour?: string; strong?: boolean }) {
  return (
    <div className="ledger-row">
      <span className={strong ? 'ledger-label ledger-label--strong' : 'ledger-label'}>{label}</span>
      <span className="ledger-value" style={{ color: colour }}>
        {value}
      </span>
    </div>
  );
}

/** How today's allowance was made up: the limit, each adjustment, the allowed total and the time used. */
export function TimeLedger({ dailyState, limit, allowed, used, overtime }: { dailyState: DailyState | null; limit: number; allowed: number; used: number; overtime: number }) {
  const { t } = useTranslation();
  const duration = useDurationText();
  const signedColour = (value: number) => (value > 0 ? GREEN : RED);
  return (
    <HCard title={t('child.dashboard.timeLedger')} className="child-ledger">
      <LedgerRow label={t('child.dashboard.todayLimit')} value={duration(limit)} />
      {n(dailyState?.manualMinutes) !== 0 && (
        <LedgerRow label={t('parent.dashboard.manualAdjustment')} value={duration(n(dailyState?.manualMinutes), true)} colour={signedColour(n(dailyState?.manualMinutes))} />
      )}
      {n(dailyState?.extraMinutes) !== 0 && (
        <LedgerRow label={t('parent.dashboard.extraTime')} value={duration(n(dailyState?.extraMinutes), true)} colour={GREEN} />
      )}
      {n(dailyState?.othersBonus) !== 0 && (
        <LedgerRow label={t('child.dashboard.othersBonus')} value={duration(n(dailyState?.othersBonus), true)} colour={signedColour(n(dailyState?.othersBonus))} />
      )}
      {n(dailyState?.dayAdjust) !== 0 && (
        <LedgerRow
          label={t(n(dailyState?.dayAdjust) > 0 ? 'child.dashboard.borrowedIn' : 'child.dashboard.borrowedOut')}
          value={duration(n(dailyState?.dayAdjust), true)}
          colour={signedColour(n(dailyState?.dayAdjust))}
        />
      )}
      <LedgerRow label={t('child.dashboard.allowedTotal')} value={duration(allowed)} strong />
      <LedgerRow label={t('child.dashboard.timeUsed')} value={duration(used)} colour={overtime > 0 ? RED : '#D9531A'} />
    </HCard>
  );
}
