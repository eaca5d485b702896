import { Fragment } from 'react';
import { Divider, Select, Switch } from 'antd';
import {
  CloudDownloadOutlined,
  EyeInvisibleOutlined,
  GlobalOutlined,
  LockOutlined,
  LoginOutlined,
  PlayCircleOutlined,
  PoweroffOutlined,
  SafetyOutlined,
  UserOutlined,
} from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import type { LocalProfile } from '@/lib/agentRecords';
import { HCard } from '@/components/HCard';
import { SettingRow } from '@/components/SettingRow';
import type { SettingsForm } from '../settingsForm';
import { untitled } from '@/lib/untitled';

type SwitchField = 'pauseRequiresPin' | 'uninstallProtectionEnabled' | 'autoStart' | 'autoStartTimer' | 'hiddenMode' | 'autoUpdate';

interface Props {
  form: SettingsForm;
  language: string;
  profiles: LocalProfile[];
  onEdit(patch: Partial<SettingsForm>): void;
  onLanguage(lang: string): void;
}

/** The device's behaviour; all but the language wait for Save. */
export function BehaviourSettingsCard({ form, language, profiles, onEdit, onLanguage }: Props) {
  const { t } = useTranslation();
  const toggle = (field: SwitchField, title: string, description: string, icon: JSX.Element) => (
    <SettingRow icon={icon} title={t(title)} description={t(description)}>
      <Switch aria-label={t(title)} checked={Boolean(form[field])} onChange={(v) => onEdit({ [field]: v })} />
    </SettingRow>
  );
  const rows = [
    <SettingRow key="language" icon={<GlobalOutlined />} title={t('settings.general.language')}>
      <Select
        style={{ width: 140 }}
        value={language}
        onChange={onLanguage}
        options={untitled([
          { value: 'tr', label: 'Türkçe' },
          { value: 'en', label: 'English' },
        ])}
      />
    </SettingRow>,
    toggle('pauseRequiresPin', 'settings.security.pauseRequiresPin', 'settings.security.pauseRequiresPinDesc', <LockOutlined />),
    toggle('uninstallProtectionEnabled', 'settings.security.uninstallProtection', 'settings.security.uninstallProtectionDesc', <SafetyOutlined />),
    toggle('autoStart', 'settings.display.autoStart', 'settings.display.autoStartDesc', <PoweroffOutlined />),
    toggle('autoStartTimer', 'settings.display.autoStartTimer', 'settings.display.autoStartTimerDesc', <PlayCircleOutlined />),
    <Fragment key="autoLogin">
      <SettingRow icon={<LoginOutlined />} title={t('settings.display.autoLogin')} description={t('settings.display.autoLoginDesc')}>
        <Select
          style={{ width: 180 }}
          value={form.autoLoginMode}
          onChange={(v: string) => onEdit({ autoLoginMode: v })}
          options={untitled([
            { value: 'off', label: t('settings.display.autoLoginOff') },
            { value: 'last_active', label: t('settings.display.autoLoginLast') },
            { value: 'specific', label: t('settings.display.autoLoginSpecific') },
          ])}
        />
      </SettingRow>
      {form.autoLoginMode === 'specific' && (
        <SettingRow icon={<UserOutlined />} title={t('settings.display.autoLoginProfile')}>
          <Select
            style={{ width: 180 }}
            value={form.autoLoginProfileId ?? undefined}
            placeholder={t('settings.display.autoLoginPlaceholder')}
            onChange={(v: string) => onEdit({ autoLoginProfileId: v })}
            options={untitled(profiles.map((p) => ({ value: p.id, label: p.name })))}
          />
        </SettingRow>
      )}
    </Fragment>,
    toggle('hiddenMode', 'settings.display.hiddenMode', 'settings.display.hiddenModeDesc', <EyeInvisibleOutlined />),
    toggle('autoUpdate', 'settings.display.autoUpdate', 'settings.display.autoUpdateDesc', <CloudDownloadOutlined />),
  ];
  return (
    <HCard title={t('settings.display.title')}>
      {rows.map((row, index) => (
        <Fragment key={index}>
          {index > 0 && <Divider style={{ margin: '12px 0' }} />}
          {row}
        </Fragment>
      ))}
    </HCard>
  );
}
