/**
 * "/parent/statistics": the active profile's screen time over the last seven days, four weeks or
 * three months, from the backend's per-day totals (all the family's devices) and this device's own
 * logs, which also cover today's session before the backend has heard of it.
 */
import { useEffect, useMemo, useState } from 'react';
import { Segmented, Typography } from 'antd';
import { ClockCircleOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import dayjs from 'dayjs';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { statisticsApi } from '@/features/statistics/api/statisticsApi';
import { buildBuckets, durationText, figuresOf, mergeUsage, rangeStart, type Bucket, type Period } from '@/features/statistics/usageBuckets';
import { UsageChart } from '@/features/statistics/components/UsageChart';
import type { UsageDay } from '@/lib/agentRecords';
import { HCard } from '@/components/HCard';
import { PageHeading } from './PageHeading';
import './parent.css';
import { untitled } from '@/lib/untitled';

const BUSIEST_TITLE = { daily: 'statistics.mostActiveDay', weekly: 'statistics.mostActiveWeek', monthly: 'statistics.mostActiveMonth' } as const;

async function loadBuckets(period: Period): Promise<Bucket[]> {
  const now = dayjs();
  const end = now.format('YYYY-MM-DD');
  const start = rangeStart(period, now);
  const local = await useTimerStore.getState().getUsageStats(start, end);
  let history: UsageDay[] | null;
  try {
    const reply = await statisticsApi.getUsageHistory(start, end);
    history = Array.isArray(reply) ? reply : [];
  } catch (error) {
    console.warn('Usage history unavailable, showing this device only:', error);
    history = null;
  }
  return buildBuckets(period, mergeUsage(Array.isArray(local) ? local : [], history, now), now);
}

function Figure({ title, value, colour, icon }: { title: string; value: string; colour: string; icon?: boolean }) {
  return (
    <div style={{ flex: 1, minWidth: 160 }}>
      <Typography.Text type="secondary">{title}</Typography.Text>
      <div className="figure-value" style={{ color: colour }}>
        {icon && <ClockCircleOutlined style={{ fontSize: 16, marginRight: 6 }} />}
        {value}
      </div>
    </div>
  );
}

export function StatisticsPage() {
  const { t, i18n } = useTranslation();
  const [period, setPeriod] = useState<Period>('weekly');
  const [buckets, setBuckets] = useState<Bucket[]>([]);
  const settings = useSettingsStore((s) => s.settings);
  // Whose figures these are: a parent of two children must be able to tell.
  const profileId = useAuthStore((s) => s.activeProfile?.id ?? null);
  const childName = useAuthStore((s) => s.activeProfile?.name) || settings.childName || t('common.child');
  const units = { hour: t('statistics.format.hour'), minute: t('statistics.format.minute') };
  const language = i18n.language;

  useEffect(() => {
    let alive = true;
    loadBuckets(period)
      .then((next) => alive && setBuckets(next))
      .catch((error: unknown) => console.error('Failed to load stats:', error));
    return () => {
      alive = false;
    };
  }, [period, language, profileId]);

  // The daily limit is drawn only where one limit holds for every day.
  const limitLine = period === 'daily' && !settings.useWeeklySchedule ? settings.dailyLimitMinutes : null;
  const figures = useMemo(() => figuresOf(period, buckets, dayjs()), [period, buckets]);
  return (
    <div className="parent-page">
      <PageHeading title={t('statistics.title')} />
      <Typography.Text type="secondary" data-testid="statistics-whose" style={{ marginTop: -12 }}>
        {t('statistics.whose', { name: childName })}
      </Typography.Text>
      <Segmented
        size="large"
        value={period}
        onChange={(value) => setPeriod(value as Period)}
        options={untitled([
          { value: 'daily', label: t('common.daily') },
          { value: 'weekly', label: t('common.weekly') },
          { value: 'monthly', label: t('common.monthly') },
        ])}
      />
      <HCard title={t('statistics.overview')}>
        <div style={{ display: 'flex', gap: 16, flexWrap: 'wrap' }}>
          <Figure icon title={t('statistics.totalUsage')} value={durationText(figures.total, units)} colour="#F26C2A" />
          <Figure icon title={t('statistics.averageDaily')} value={durationText(figures.average, units)} colour="#FF8347" />
          <Figure
            title={t(BUSIEST_TITLE[period])}
            value={figures.busiest ? `${figures.busiest.label} (${durationText(figures.busiest.usage, units)})` : '-'}
            colour="#2BB673"
          />
        </div>
      </HCard>
      <UsageChart period={period} buckets={buckets} units={units} limitLine={limitLine} />
    </div>
  );
}
