/**
 * "/parent/statistics": the active profile's screen time over the last seven days, four weeks or
 * three months, from the backend's per-day totals (all the family's devices) and this device's own
 * logs, which also cover today's session before the backend has heard of it.
 */
import { useEffect, useMemo, useState } from 'react';
import { Empty, Segmented, Typography } from 'antd';
import { ClockCircleOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import dayjs from 'dayjs';
import { Bar, BarChart, CartesianGrid, Line, LineChart, ReferenceLine, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { statisticsApi } from '@/features/statistics/api/statisticsApi';
import {
  axisText,
  buildBuckets,
  durationText,
  figuresOf,
  mergeUsage,
  rangeStart,
  type Bucket,
  type Period,
} from '@/features/statistics/usageBuckets';
import type { UsageDay } from '@/lib/agentRecords';
import { HCard } from '@/components/HCard';
import { PageHeading } from './PageHeading';
import './parent.css';

const MIN_AXIS_MINUTES = 4;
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
  }, [period, language]);

  const figures = useMemo(() => figuresOf(period, buckets, dayjs()), [period, buckets]);
  const usageName = t('statistics.chart.usage');
  // The daily limit is drawn only where one limit holds for every day.
  const limitLine = period === 'daily' && !settings.useWeeklySchedule ? settings.dailyLimitMinutes : null;

  const axes = (
    <>
      <CartesianGrid strokeDasharray="3 3" stroke="#e5e5e5" vertical={false} />
      <XAxis dataKey="label" tick={{ fill: '#737373', fontSize: 12 }} />
      {/* Whole minutes only, and at least four of them: small values would otherwise round to
          the same label on several ticks. */}
      <YAxis
        width={56}
        allowDecimals={false}
        domain={[0, (max: number) => Math.max(MIN_AXIS_MINUTES, Math.ceil(max))]}
        tick={{ fill: '#737373', fontSize: 12 }}
        tickFormatter={(value: number) => axisText(value, units)}
        label={{ value: usageName, angle: -90, position: 'insideLeft', fill: '#737373', fontSize: 12 }}
      />
      <Tooltip
        formatter={(value) => [durationText(Number(value), units), usageName]}
        contentStyle={{ borderRadius: 8, border: '1px solid #e5e5e5' }}
      />
      {limitLine !== null && <ReferenceLine y={limitLine} stroke="#E54B4B" strokeDasharray="6 4" ifOverflow="extendDomain" />}
    </>
  );

  return (
    <div className="parent-page">
      <PageHeading title={t('statistics.title')} />
      <Segmented
        size="large"
        value={period}
        onChange={(value) => setPeriod(value as Period)}
        options={[
          { value: 'daily', label: t('common.daily') },
          { value: 'weekly', label: t('common.weekly') },
          { value: 'monthly', label: t('common.monthly') },
        ]}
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
      <HCard>
        {/* A loaded range is drawn, zeros included; only no range at all is empty. */}
        {buckets.length > 0 ? (
          <>
            <div style={{ width: '100%', height: 320 }} data-testid="usage-chart">
              <ResponsiveContainer>
                {period === 'daily' ? (
                  <BarChart data={buckets}>
                    {axes}
                    <Bar dataKey="usage" name={usageName} fill="#F26C2A" radius={[4, 4, 0, 0]} />
                  </BarChart>
                ) : (
                  <LineChart data={buckets}>
                    {axes}
                    <Line type="monotone" dataKey="usage" name={usageName} stroke="#FF8347" strokeWidth={3} dot activeDot={{ r: 6 }} />
                  </LineChart>
                )}
              </ResponsiveContainer>
            </div>
            <table className="usage-table" data-testid="usage-table">
              <tbody>
                {buckets.map((bucket) => (
                  <tr key={bucket.start}>
                    <td>{bucket.label}</td>
                    <td>{durationText(bucket.usage, units)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </>
        ) : (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={t('statistics.noData')} />
        )}
      </HCard>
    </div>
  );
}
