import { Avatar, Button, Dropdown, Space, Tooltip } from 'antd';
import {
  AppstoreOutlined,
  BarChartOutlined,
  DashboardOutlined,
  EyeInvisibleOutlined,
  MessageOutlined,
  SettingOutlined,
  UserOutlined,
} from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { windowApi } from '@/features/window/api/windowApi';
import { normaliseLanguage } from '@/i18n';
import { SyncStatusChip } from './SyncStatusChip';
import { colors } from '../theme';
import { returnToChildMode } from './childModeReturn';

export type LayoutMode = 'child' | 'parent';

const LOGO = '/logo.png';

export function AppHeader({ mode }: { mode: LayoutMode }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const hiddenMode = useSettingsStore((s) => s.settings.hiddenMode);
  const language = normaliseLanguage(useSettingsStore((s) => s.settings.language));
  const profile = useAuthStore((s) => s.activeProfile);

  const setLanguage = (lang: string) => {
    useSettingsStore
      .getState()
      .setLanguage(lang)
      .catch((error: unknown) => console.error('Failed to change language:', error));
  };

  const parentLinks = [
    { to: paths.parent.dashboard, icon: <DashboardOutlined />, tip: t('parent.dashboard.dashboardBtn') },
    { to: paths.parent.activity, icon: <AppstoreOutlined />, tip: t('parent.activity.title') },
    { to: paths.parent.statistics, icon: <BarChartOutlined />, tip: t('statistics.title') },
    { to: paths.parent.settings, icon: <SettingOutlined />, tip: t('settings.title') },
    { to: paths.parent.feedback, icon: <MessageOutlined />, tip: t('feedback.title') },
  ];

  return (
    <header
      style={{
        position: 'sticky',
        top: 0,
        zIndex: 100,
        height: 64,
        boxSizing: 'border-box',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        padding: '0 20px',
        background: '#fff',
        borderBottom: `1px solid ${colors.border}`,
      }}
    >
      <Space size={10}>
        <img src={LOGO} alt="" width={32} height={32} />
        <strong style={{ fontSize: 16 }}>{t('app.name')}</strong>
        <SyncStatusChip />
      </Space>
      <Space size={6}>
        {hiddenMode && (
          <Tooltip title={t('common.hide')}>
            <Button
              type="text"
              icon={<EyeInvisibleOutlined />}
              aria-label={t('common.hide')}
              onClick={() => windowApi.hideWindow().catch((error: unknown) => console.error('Failed to hide window:', error))}
            />
          </Tooltip>
        )}
        <Dropdown
          menu={{
            selectedKeys: [language],
            items: [
              { key: 'tr', label: 'Türkçe' },
              { key: 'en', label: 'English' },
            ],
            onClick: ({ key }) => setLanguage(key),
          }}
        >
          <Button type="text">{language.toUpperCase()}</Button>
        </Dropdown>
        {mode === 'child' ? (
          <Dropdown
            menu={{
              items: [{ key: 'parent', label: t('child.dashboard.parentPanel') }],
              onClick: () => navigate(paths.pinEntry),
            }}
          >
            <Button type="text">
              <Space size={6}>
                <Avatar size={28} src={profile?.avatarUrl || undefined} icon={profile?.avatarUrl ? undefined : <UserOutlined />} />
                <span>{profile?.name || t('common.child')}</span>
              </Space>
            </Button>
          </Dropdown>
        ) : (
          <>
            {parentLinks.map((link) => (
              <Tooltip key={link.to} title={link.tip}>
                <Button type="text" icon={link.icon} aria-label={link.tip} onClick={() => navigate(link.to)} />
              </Tooltip>
            ))}
            <Button type="primary" onClick={returnToChildMode}>
              {t('parent.dashboard.childMode')}
            </Button>
          </>
        )}
      </Space>
    </header>
  );
}
