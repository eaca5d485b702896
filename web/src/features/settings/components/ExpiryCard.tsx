import { Divider, InputNumber, Radio, Slider, Switch, Typography } from 'antd';
import { DesktopOutlined, LogoutOutlined, PoweroffOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';
import type { SettingsForm } from '../settingsForm';

const ACTIONS = [
  { value: 'screen', icon: <DesktopOutlined /> },
  { value: 'logout', icon: <LogoutOutlined /> },
  { value: 'shutdown', icon: <PoweroffOutlined /> },
] as const;

/** Typed countdown text: every non-digit dropped; nothing readable gives 5. */
export function countdownMinutes(text: string | number | null | undefined): number {
  const digits = String(text ?? '').replace(/\D/g, '');
  const value = Number.parseInt(digits, 10);
  return Number.isNaN(value) ? 5 : value;
}

export function ExpiryCard({ form, onEdit }: { form: SettingsForm; onEdit(patch: Partial<SettingsForm>): void }) {
  const { t } = useTranslation();
  return (
    <HCard title={t('parent.actions.title')}>
      <Typography.Paragraph type="secondary">{t('parent.actions.description')}</Typography.Paragraph>
      <Radio.Group
        value={form.timeExpiredAction}
        onChange={(e) => onEdit({ timeExpiredAction: e.target.value as string })}
        style={{ display: 'flex', flexDirection: 'column', gap: 8 }}
      >
        {ACTIONS.map(({ value, icon }) => (
          <Radio.Button key={value} value={value} style={{ height: 60, display: 'flex', alignItems: 'center', borderRadius: 12 }}>
            <span style={{ display: 'inline-flex', gap: 12, alignItems: 'center', lineHeight: 1.3 }}>
              <span style={{ fontSize: 20 }}>{icon}</span>
              <span>
                <strong>{t(`parent.actions.${value}`)}</strong>
                <br />
                <span style={{ fontSize: 12, opacity: 0.75 }}>{t(`parent.actions.${value}Desc`)}</span>
              </span>
            </span>
          </Radio.Button>
        ))}
      </Radio.Group>
      {form.timeExpiredAction !== 'screen' && (
        <div style={{ marginTop: 16 }} data-testid="countdown-setting">
          <Typography.Text strong>
            {t('parent.actions.countdownTime')}: {t('common.duration.minutes', { count: form.timeExpiredCountdownMinutes })}
          </Typography.Text>
          <div style={{ display: 'flex', gap: 16, alignItems: 'center' }}>
            <Slider
              style={{ flex: 1 }}
              min={1}
              max={30}
              value={form.timeExpiredCountdownMinutes}
              onChange={(v) => onEdit({ timeExpiredCountdownMinutes: v })}
            />
            <InputNumber
              aria-label={t('parent.actions.countdownTime')}
              min={1}
              max={30}
              value={form.timeExpiredCountdownMinutes}
              parser={(text) => countdownMinutes(text)}
              onChange={(v) => onEdit({ timeExpiredCountdownMinutes: countdownMinutes(v) })}
            />
          </div>
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {t('parent.actions.countdownDesc')}
          </Typography.Text>
        </div>
      )}
      <Divider />
      <div className="setting-row">
        <span>
          <Typography.Text strong>{t('parent.actions.showButtons')}</Typography.Text>
          <div>
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              {t('parent.actions.showButtonsDesc')}
            </Typography.Text>
          </div>
        </span>
        <Switch
          aria-label={t('parent.actions.showButtons')}
          checked={form.showExpiredActionButtons}
          onChange={(v) => onEdit({ showExpiredActionButtons: v })}
        />
      </div>
    </HCard>
  );
}
