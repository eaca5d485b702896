import { useState } from 'react';
import { Button, InputNumber, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import { WHOLE_NUMBER } from '@/lib/wholeNumber';
import { HCard } from '@/components/HCard';

const split = (minutes: number) => ({ hours: Math.floor(minutes / 60), mins: Math.round(minutes % 60) });

/** Today's remaining time set by hand, as hours and minutes. */
export function ManualTimeCard({ minutes, onChange, onApply }: { minutes: number; onChange(minutes: number): void; onApply(): void }) {
  const { t } = useTranslation();
  const [{ hours, mins }, setShown] = useState(() => split(minutes));
  const h = t('format.h');
  const m = t('format.m');

  // The inputs take over a value that moved elsewhere (the day's remaining time reloaded).
  if (Math.abs(minutes - (hours * 60 + mins)) > 1.5) setShown(split(minutes));

  const change = (nextHours: number, nextMins: number) => {
    setShown({ hours: nextHours, mins: nextMins });
    onChange(nextHours * 60 + nextMins);
  };

  return (
    <HCard title={t('parent.dashboard.quickActions')}>
      <Typography.Text strong>{t('parent.timeSettings.setManual')}</Typography.Text>
      <Typography.Paragraph type="secondary">{t('parent.timeSettings.setManualDesc')}</Typography.Paragraph>
      <div style={{ display: 'flex', gap: 12, alignItems: 'center', flexWrap: 'wrap' }}>
        <InputNumber aria-label="hours" {...WHOLE_NUMBER} min={0} max={8} suffix={h} value={hours} onChange={(v) => change(v ?? 0, mins)} />
        <InputNumber aria-label="minutes" {...WHOLE_NUMBER} min={0} max={59} suffix={m} value={mins} onChange={(v) => change(hours, v ?? 0)} />
        <span data-testid="manual-preview">= {hours > 0 ? `${hours}${h} ${mins}${m}` : `${mins}${m}`}</span>
        <Button type="primary" onClick={onApply}>
          {t('parent.timeSettings.setManual')}
        </Button>
      </div>
    </HCard>
  );
}
