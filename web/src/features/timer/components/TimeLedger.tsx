import { memo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';
import { TickText } from '@/components/TickText';
import { useDurationText } from '../useDurationText';
import { isOvertime, wholeMinutes } from '../duration';

const GREEN = '#2BB673';
const RED = '#f5222d';
/** One line of the ledger; memoised, so that a line whose text holds is not drawn again. */
export const LedgerRow = memo(function LedgerRow({ label, value, colour, strong }: { label: string; value: string; colour?: string; strong?: boolean }) {
  return (
    <div className="ledger-row">
      <span className={strong ? 'ledger-label ledger-label--strong' : 'ledger-label'}>{label}</span>
      <span className="ledger-value" style={{ color: colour }}>
        <TickText text={value} />
      </span>
    </div>
  );
});

/** The time used, red once it is over the allowed total. */
export function UsedRow({ used, overtime }: { used: number; overtime: number }) {
  const { t } = useTranslation();
  const duration = useDurationText();
  return <LedgerRow label={t('child.dashboard.timeUsed')} value={duration(used)} colour={isOvertime(overtime) ? RED : '#D9531A'} />;
}

interface Props {
  limit: number;
  allowed: number;
  manualMinutes: number;
  extraMinutes: number;
  othersBonus: number;
  dayAdjust: number;
  /** The time used, which moves every second and follows the figures itself (`UsedRow`). */
  usedRow: ReactNode;
}

/** How today's allowance was made up: the limit, each adjustment, the allowed total and the time used.
 * Memoised: the countdown's tick draws the time used, not the card around it. */
export const TimeLedger = memo(function TimeLedger({ limit, allowed: exactAllowed, usedRow, ...exact }: Props) {
  const { t } = useTranslation();
  const duration = useDurationText();
  const allowed = wholeMinutes(exactAllowed);
  const manualMinutes = wholeMinutes(exact.manualMinutes);
  const extraMinutes = wholeMinutes(exact.extraMinutes);
  const othersBonus = wholeMinutes(exact.othersBonus);
  const dayAdjust = wholeMinutes(exact.dayAdjust);
  const signedColour = (value: number) => (value > 0 ? GREEN : RED);
  return (
    <HCard title={t('child.dashboard.timeLedger')} className="child-ledger">
      <LedgerRow label={t('child.dashboard.todayLimit')} value={duration(limit)} />
      {manualMinutes !== 0 && <LedgerRow label={t('parent.dashboard.manualAdjustment')} value={duration(manualMinutes, true)} colour={signedColour(manualMinutes)} />}
      {extraMinutes !== 0 && <LedgerRow label={t('parent.dashboard.extraTime')} value={duration(extraMinutes, true)} colour={GREEN} />}
      {othersBonus !== 0 && <LedgerRow label={t('child.dashboard.othersBonus')} value={duration(othersBonus, true)} colour={signedColour(othersBonus)} />}
      {dayAdjust !== 0 && (
        <LedgerRow label={t(dayAdjust > 0 ? 'child.dashboard.borrowedIn' : 'child.dashboard.borrowedOut')} value={duration(dayAdjust, true)} colour={signedColour(dayAdjust)} />
      )}
      <LedgerRow label={t('child.dashboard.allowedTotal')} value={duration(allowed)} strong />
      {usedRow}
    </HCard>
  );
});
