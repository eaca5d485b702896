/**
 * The statistics chart over the buckets (bars by day, a line by week or month) with the figures
 * as a table below it; no range at all is the empty state, a loaded range of zeros is drawn.
 */
import { Empty } from 'antd';
import { useTranslation } from 'react-i18next';
import { Bar, BarChart, CartesianGrid, Line, LineChart, ReferenceLine, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { HCard } from '@/components/HCard';
import { axisText, durationText, type Bucket, type Period } from '../usageBuckets';

const MIN_AXIS_MINUTES = 4;

interface Props {
  period: Period;
  buckets: Bucket[];
  units: { hour: string; minute: string };
  /** The daily limit to draw, where one limit holds for every day. */
  limitLine: number | null;
}

export function UsageChart({ period, buckets, units, limitLine }: Props) {
  const { t } = useTranslation();
  const usageName = t('statistics.chart.usage');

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
  );
}
