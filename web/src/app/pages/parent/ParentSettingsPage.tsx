/**
 * "/parent/settings": the family account, the security settings, the update settings with a
 * check-and-install row, the running version and the contact address. Its switches save at once,
 * one setting at a time, and then show what the agent stored.
 */
import { useEffect, useState } from 'react';
import { Button, Switch, Typography } from 'antd';
import { CloudDownloadOutlined, KeyOutlined, MailOutlined, SafetyOutlined, SyncOutlined, TagOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { CONTACT_EMAIL } from '@/config/backend';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useUpdater, type Updater } from '@/features/updater/hooks/useUpdater';
import { windowApi } from '@/features/window/api/windowApi';
import { HCard } from '@/components/HCard';
import { AccountCard } from './AccountCard';
import { PageHeading } from './PageHeading';
import { SettingRow } from '@/components/SettingRow';
import './parent.css';

type ImmediateField = 'uninstallProtectionEnabled' | 'autoUpdate';

/** The update row's description for the updater's state. */
export function updateDescription(updater: Pick<Updater, 'status' | 'progress' | 'updateInfo' | 'errorKey'>, version: string, t: (key: string, options?: Record<string, unknown>) => string): string {
  switch (updater.status) {
    case 'checking':
      return t('updater.checking');
    case 'available':
      return t('settings.app.updateDescAvailable', { version: updater.updateInfo?.version ?? '' });
    case 'downloading':
      return `${t('updater.downloadingDesc')} ${updater.progress > 0 ? `%${updater.progress}` : ''}`.trim();
    case 'ready':
      return t('updater.readyDesc');
    case 'upToDate':
      return `${t('settings.app.updateDescUpToDate')} (${version})`;
    case 'error':
      return t(updater.errorKey ?? 'updater.checkFailed');
    default:
      return t('settings.app.updateDescIdle');
  }
}

export function ParentSettingsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const updater = useUpdater();
  const { checkForUpdate, downloadAndInstall, status } = updater;
  const settings = useSettingsStore((s) => s.settings);
  const [version, setVersion] = useState('');
  const [settingsRead, setSettingsRead] = useState(false);
  const [saving, setSaving] = useState<ImmediateField | null>(null);

  useEffect(() => {
    void checkForUpdate();
    let alive = true;
    windowApi
      .appVersion()
      .then((v) => {
        if (alive) setVersion(v);
        return useSettingsStore.getState().loadSettings();
      })
      .then(() => alive && setSettingsRead(useSettingsStore.getState().settingsLoaded))
      .catch((error: unknown) => console.error('Failed to init settings:', error));
    return () => {
      alive = false;
    };
  }, [checkForUpdate]);

  const saveNow = async (field: ImmediateField, value: boolean) => {
    setSaving(field);
    try {
      await useSettingsStore.getState().updateSettings({ [field]: value });
      await useSettingsStore.getState().loadSettings();
    } catch (error) {
      console.error('Failed to save setting:', error);
      toast.error(t('errors.generic'));
    } finally {
      setSaving(null);
    }
  };

  const offersInstall = status === 'available' || status === 'downloading' || status === 'ready';

  // A check the parent asked for answers in a toast too: the row alone may read as before (up to
  // date again, or the same failure), and nothing would seem to have happened.
  const checkNow = async () => {
    const outcome = await checkForUpdate();
    if (outcome.status === 'upToDate') toast.success(`${t('settings.app.updateDescUpToDate')} (${version})`);
    else if (outcome.status === 'available') toast.info(t('settings.app.updateDescAvailable', { version: outcome.version ?? '' }));
    else toast.error(t(outcome.errorKey ?? 'updater.checkFailed'));
  };

  return (
    <div className="parent-page" style={{ maxWidth: 720 }}>
      <PageHeading title={t('settings.title')} />
      <AccountCard />
      <HCard title={t('settings.security.title')}>
        <SettingRow icon={<KeyOutlined />} title={t('settings.security.changePin')}>
          <Button onClick={() => navigate(paths.pinRecovery)}>{t('common.edit')}</Button>
        </SettingRow>
        <SettingRow
          icon={<SafetyOutlined />}
          title={t('settings.security.uninstallProtection')}
          description={t('settings.security.uninstallProtectionDesc')}
        >
          <Switch
            aria-label={t('settings.security.uninstallProtection')}
            disabled={!settingsRead}
            loading={saving === 'uninstallProtectionEnabled'}
            checked={settings.uninstallProtectionEnabled}
            onChange={(v) => void saveNow('uninstallProtectionEnabled', v)}
          />
        </SettingRow>
      </HCard>
      <HCard title={t('settings.app.title')}>
        <SettingRow icon={<CloudDownloadOutlined />} title={t('settings.app.autoUpdate')} description={t('settings.app.autoUpdateDesc')}>
          <Switch
            aria-label={t('settings.app.autoUpdate')}
            disabled={!settingsRead}
            loading={saving === 'autoUpdate'}
            checked={settings.autoUpdate}
            onChange={(v) => void saveNow('autoUpdate', v)}
          />
        </SettingRow>
        <SettingRow icon={<SyncOutlined />} title={t('settings.app.update')} description={updateDescription(updater, version, t)}>
          {offersInstall ? (
            <Button type="primary" loading={status === 'downloading' || status === 'ready'} onClick={() => void downloadAndInstall()}>
              {t('updater.updateNow')}
            </Button>
          ) : (
            <Button loading={status === 'checking'} onClick={() => void checkNow()}>
              {t('updater.check')}
            </Button>
          )}
        </SettingRow>
      </HCard>
      <HCard title={t('settings.about.title')}>
        <SettingRow icon={<TagOutlined />} title={t('settings.about.version')}>
          <span data-testid="version">{version || '...'}</span>
        </SettingRow>
      </HCard>
      <HCard title={t('settings.contact.title')}>
        <SettingRow icon={<MailOutlined />} title={t('settings.contact.email')}>
          <Typography.Link style={{ color: '#F26C2A', cursor: 'pointer' }} href={`mailto:${CONTACT_EMAIL}`}>
            {CONTACT_EMAIL}
          </Typography.Link>
        </SettingRow>
      </HCard>
    </div>
  );
}
