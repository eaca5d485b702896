import { Checkbox, Divider, InputNumber, Slider, Switch, Typography } from 'antd';
import { CalendarOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import type { WeeklyScheduleEntry } from '@/lib/agentRecords';
import { WHOLE_NUMBER } from '@/lib/wholeNumber';
import { HCard } from '@/components/HCard';
import { SettingRow } from '@/components/SettingRow';
import { scheduleDay, withDay, type SettingsForm } from '../settingsForm';

/** Monday first; the agent numbers Sunday 0. */
const WEEK = [1, 2, 3, 4, 5, 6, 0];
const LIMIT_MARKS = [60, 120, 180, 240, 360, 480];

interface Props {
  form: SettingsForm;
  schedule: WeeklyScheduleEntry[];
  onEdit(patch: Partial<SettingsForm>): void;
  onSchedule(schedule: WeeklyScheduleEntry[]): void;
}

export function TimeSettingsCard({ form, schedule, onEdit, onSchedule }: Props) {
  const { t } = useTranslation();
  const h = t('format.h');
  const m = t('format.m');
  const hm = (minutes: number) => `${Math.floor(minutes / 60)}${h} ${minutes % 60}${m}`;
  const limit = form.dailyLimitMinutes;

  return (
    <HCard title={t('parent.timeSettings.title')}>
      <Typography.Text strong>
        {t('parent.notifications.warningTime')}: {t('common.duration.minutes', { count: form.warningMinutes })}
      </Typography.Text>
      <div style={{ display: 'flex', gap: 16, alignItems: 'center' }}>
        <Slider style={{ flex: 1 }} min={1} max={60} value={form.warningMinutes} onChange={(v) => onEdit({ warningMinutes: v })} />
        <InputNumber
          aria-label={t('parent.notifications.warningTime')}
          {...WHOLE_NUMBER}
          min={1}
          max={60}
          value={form.warningMinutes}
          onChange={(v) => onEdit({ warningMinutes: v ?? 10 })}
        />
      </div>
      <Divider />
      <div style={{ opacity: form.useWeeklySchedule ? 0.4 : 1, pointerEvents: form.useWeeklySchedule ? 'none' : undefined }} data-testid="daily-limit">
        <Typography.Text strong>
          {t('parent.timeSettings.dailyLimit')}: {t('common.duration.minutes', { count: limit })} ({hm(limit)})
        </Typography.Text>
        <div style={{ display: 'flex', gap: 16, alignItems: 'center' }}>
          <Slider
            style={{ flex: 1 }}
            min={15}
            max={480}
            step={15}
            disabled={form.useWeeklySchedule}
            marks={Object.fromEntries(LIMIT_MARKS.map((mark) => [mark, `${mark / 60}${h}`]))}
            value={Math.min(limit, 480)}
            onChange={(v) => onEdit({ dailyLimitMinutes: v })}
          />
          <InputNumber
            aria-label={t('parent.timeSettings.dailyLimit')}
            {...WHOLE_NUMBER}
            min={1}
            max={1440}
            disabled={form.useWeeklySchedule}
            value={limit}
            onChange={(v) => onEdit({ dailyLimitMinutes: v ?? 120 })}
          />
        </div>
      </div>
      <Divider />
      <SettingRow
        icon={<CalendarOutlined />}
        title={t('parent.timeSettings.useWeeklySchedule')}
        description={t('parent.timeSettings.weeklyScheduleDesc')}
      >
        <Switch
          aria-label={t('parent.timeSettings.useWeeklySchedule')}
          checked={form.useWeeklySchedule}
          onChange={(v) => onEdit({ useWeeklySchedule: v })}
        />
      </SettingRow>
      {form.useWeeklySchedule && (
        <div style={{ marginTop: 12 }} data-testid="weekly-schedule">
          {WEEK.map((dayOfWeek) => {
            const day = scheduleDay(schedule, dayOfWeek);
            const label = t(`parent.timeSettings.days.${dayOfWeek}`);
            return (
              <div key={dayOfWeek} style={{ display: 'flex', gap: 12, alignItems: 'center' }} data-testid={`day-${dayOfWeek}`}>
                <Checkbox
                  aria-label={label}
                  checked={day.enabled}
                  onChange={(e) => onSchedule(withDay(schedule, { ...day, enabled: e.target.checked }))}
                />
                <span style={{ width: 96 }}>{label}</span>
                <Slider
                  style={{ flex: 1 }}
                  min={0}
                  max={480}
                  step={15}
                  disabled={!day.enabled}
                  value={day.limitMinutes}
                  tooltip={{ formatter: (v) => `${v ?? 0}m (${hm(v ?? 0)})` }}
                  onChange={(v) => onSchedule(withDay(schedule, { ...day, limitMinutes: v }))}
                />
                <span style={{ width: 72, textAlign: 'right', opacity: day.enabled ? 1 : 0.4 }}>{hm(day.limitMinutes)}</span>
              </div>
            );
          })}
        </div>
      )}
    </HCard>
  );
}
