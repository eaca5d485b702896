/**
 * "/parent/activity": the application in front right now, the activity records waiting for upload,
 * and the installed applications, each of which the parent can close at once. The agent watches,
 * lists and kills; the page asks and shows.
 */
import { useCallback, useEffect, useRef, useState } from 'react';
import { Alert, Button, Empty, Input, Space, Table, Tag, Tooltip, Typography } from 'antd';
import {
  AppstoreOutlined,
  DesktopOutlined,
  ReloadOutlined,
  SearchOutlined,
  StopOutlined,
  WindowsOutlined,
} from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { listen } from '@/lib/bridge';
import { toast } from '@/lib/toast';
import type { ForegroundApp, InstalledApp } from '@/lib/agentRecords';
import { activityApi } from '@/features/activity/api/activityApi';
import { HCard } from '../../components/HCard';
import { PageHeading } from './PageHeading';
import './parent.css';

const PENDING_POLL_MS = 10_000;
const PAGE_SIZE = 15;

/**
 * The platform an application runs on, as the parent knows it. The agent's own applications carry
 * the wire value "macos", which the backend relies on; on this computer they are Linux ones.
 */
export function platformLabel(platform: string): string {
  if (platform === 'macos' || platform === 'linux') return 'Linux';
  if (platform === 'windows') return 'Windows';
  return platform;
}

function PlatformTag({ platform }: { platform: string | null | undefined }) {
  if (!platform) return <span>—</span>;
  const icon = platform === 'windows' ? <WindowsOutlined /> : <DesktopOutlined />;
  return <Tag icon={icon}>{platformLabel(platform)}</Tag>;
}

/** The name shown for the application in front: its trimmed name, else its id. */
export function shownName(app: ForegroundApp): string | null {
  const name = app.displayName?.trim();
  return name || app.appId || null;
}

/** The installed applications whose name, id or publisher holds the search text. */
export function filterInstalled(apps: InstalledApp[], search: string): InstalledApp[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return apps;
  return apps.filter((app) =>
    [app.display_name, app.app_id, app.publisher].some((field) => (field ?? '').toLowerCase().includes(needle)),
  );
}

const isSelf = (appId: string | null | undefined) => (appId ?? '').toLowerCase().includes('holvanta');

function AccessibilityNotice() {
  const { t } = useTranslation();
  const [trusted, setTrusted] = useState<boolean | null>(null);
  const [requesting, setRequesting] = useState(false);

  useEffect(() => {
    let alive = true;
    const check = () => {
      activityApi
        .checkAccessibility()
        .then((reply) => alive && setTrusted(reply?.trusted !== false))
        .catch(() => alive && setTrusted(true));
    };
    check();
    window.addEventListener('focus', check);
    return () => {
      alive = false;
      window.removeEventListener('focus', check);
    };
  }, []);

  const recheck = () => {
    activityApi
      .checkAccessibility()
      .then((reply) => setTrusted(reply?.trusted !== false))
      .catch(() => setTrusted(true));
  };

  const request = async () => {
    setRequesting(true);
    await activityApi.requestAccessibility().catch(() => undefined);
    setRequesting(false);
  };

  if (trusted !== false) return null;
  return (
    <Alert
      type="warning"
      showIcon
      data-testid="accessibility-notice"
      message={t('parent.activity.macosAccessibility.title')}
      description={
        <>
          <div>{t('parent.activity.macosAccessibility.desc')}</div>
          <Space style={{ marginTop: 8 }}>
            <Button size="small" type="primary" loading={requesting} onClick={() => void request()}>
              {t('parent.activity.macosAccessibility.grant')}
            </Button>
            <Button size="small" icon={<ReloadOutlined />} onClick={recheck}>
              {t('parent.activity.macosAccessibility.recheck')}
            </Button>
          </Space>
        </>
      }
    />
  );
}

export function ActivityPage() {
  const { t } = useTranslation();
  const [current, setCurrent] = useState<ForegroundApp | null>(null);
  const [installed, setInstalled] = useState<InstalledApp[]>([]);
  const [scanning, setScanning] = useState(false);
  const [pendingCount, setPendingCount] = useState(0);
  const [search, setSearch] = useState('');
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const readPending = () => {
      activityApi
        .getPendingActivityCount()
        .then((count) => alive.current && setPendingCount(typeof count === 'number' ? count : 0))
        .catch(() => undefined);
    };
    activityApi
      .getForegroundApp()
      .then((app) => alive.current && setCurrent(app ?? null))
      .catch(() => undefined);
    readPending();
    const unlisten = listen<ForegroundApp | null>('foreground-app-changed', (app) => setCurrent(app ?? null));
    const timer = window.setInterval(readPending, PENDING_POLL_MS);
    return () => {
      alive.current = false;
      unlisten();
      window.clearInterval(timer);
    };
  }, []);

  const kill = async (appId: string, name: string | null | undefined) => {
    try {
      const reply = await activityApi.killApp(appId);
      if ((reply?.killed_pids ?? []).length > 0) toast.success(t('parent.activity.killed', { name: name || appId }));
      else toast.warning(t('parent.activity.killFailed'));
    } catch (error) {
      console.error('Failed to close the application:', error);
      toast.error(t('errors.generic'));
    }
  };

  // The list is read on opening (quietly) and again with Refresh (which says how many it found).
  const scan = useCallback(
    async (quiet: boolean) => {
      setScanning(true);
      try {
        const apps = await activityApi.listInstalledApps();
        const list = Array.isArray(apps) ? apps : [];
        if (!alive.current) return;
        setInstalled(list);
        if (!quiet) toast.success(t('parent.activity.installedRefreshed', { count: list.length }));
      } catch (error) {
        console.error('Failed to list the installed applications:', error);
        if (!quiet) toast.error(t('errors.generic'));
      } finally {
        if (alive.current) setScanning(false);
      }
    },
    [t],
  );

  useEffect(() => {
    void scan(true);
  }, [scan]);

  const name = current ? shownName(current) : null;
  const rows = filterInstalled(installed, search);

  return (
    <div className="parent-page">
      <PageHeading title={t('parent.activity.title')} icon={<AppstoreOutlined style={{ color: '#F26C2A', fontSize: 28 }} />} />
      <AccessibilityNotice />
      <Typography.Text type="secondary">{t('parent.activity.pageDesc')}</Typography.Text>

      <HCard
        title={
          <span>
            <DesktopOutlined /> {t('parent.activity.currentApp')}
          </span>
        }
      >
        {current ? (
          <div style={{ display: 'flex', alignItems: 'center', gap: 16, flexWrap: 'wrap' }} data-testid="current-app">
            <span className="app-tile" style={{ width: 64, height: 64, borderRadius: 16, fontSize: 28, background: 'linear-gradient(135deg, #F26C2A, #D9531A)' }}>
              {(name ?? '?').charAt(0).toUpperCase()}
            </span>
            <div style={{ flex: 1, minWidth: 0 }}>
              <Typography.Title level={4} style={{ margin: 0 }}>
                {name ?? t('parent.activity.unknownApp')}
              </Typography.Title>
              <PlatformTag platform={current.platform} />
              <div>
                <Typography.Text type="secondary" style={{ fontFamily: "'JetBrains Mono', monospace", fontSize: 12 }}>
                  {current.appId}
                </Typography.Text>
              </div>
            </div>
            {current.appId && !isSelf(current.appId) && (
              <Button danger type="primary" size="large" icon={<StopOutlined />} onClick={() => void kill(current.appId!, name)}>
                {t('parent.activity.kill')}
              </Button>
            )}
          </div>
        ) : (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={t('parent.activity.none')} />
        )}
        {pendingCount > 0 && (
          <Typography.Text type="secondary" style={{ fontSize: 12 }} data-testid="pending-count">
            {t('parent.activity.pendingQueue', { count: pendingCount })}
          </Typography.Text>
        )}
      </HCard>

      <HCard
        title={
          <Space>
            <AppstoreOutlined />
            {t('parent.activity.installedTitle')}
            {installed.length > 0 && <Tag>{installed.length}</Tag>}
          </Space>
        }
        extra={
          <Button icon={<ReloadOutlined />} loading={scanning} onClick={() => void scan(false)}>
            {t('parent.activity.refreshInstalled')}
          </Button>
        }
      >
        {installed.length > 0 ? (
          <>
            <Input
              allowClear
              prefix={<SearchOutlined />}
              placeholder={t('common.search')}
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              style={{ maxWidth: 360, marginBottom: 12 }}
            />
            <Table<InstalledApp>
              rowKey="app_id"
              size="small"
              dataSource={rows}
              pagination={{ pageSize: PAGE_SIZE, showSizeChanger: false, showTotal: (total) => t('parent.activity.totalApps', { count: total }) }}
              columns={[
                {
                  title: t('parent.activity.appColumn'),
                  key: 'app',
                  render: (_, app) => {
                    const label = app.display_name || app.app_id;
                    return (
                      <div style={{ display: 'flex', gap: 10, alignItems: 'center' }}>
                        <span className="app-tile" style={{ width: 32, height: 32, borderRadius: 8, background: 'linear-gradient(135deg, #F26C2A, #F5A623)' }}>
                          {label.charAt(0).toUpperCase()}
                        </span>
                        <div style={{ minWidth: 0 }}>
                          <div style={{ fontWeight: 600 }}>{label}</div>
                          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                            {app.publisher || app.app_id}
                          </Typography.Text>
                        </div>
                      </div>
                    );
                  },
                },
                {
                  title: t('parent.activity.platformColumn'),
                  key: 'platform',
                  width: 110,
                  render: (_, app) => <PlatformTag platform={app.platform} />,
                },
                {
                  key: 'action',
                  width: 80,
                  align: 'right',
                  render: (_, app) => (
                    <Tooltip title={t('parent.activity.kill')}>
                      <Button
                        danger
                        size="small"
                        icon={<StopOutlined />}
                        aria-label={`${t('parent.activity.kill')} ${app.app_id}`}
                        onClick={() => void kill(app.app_id, app.display_name)}
                      />
                    </Tooltip>
                  ),
                },
              ]}
            />
          </>
        ) : (
          <Empty
            image={Empty.PRESENTED_IMAGE_SIMPLE}
            description={
              <>
                <div>{t('parent.activity.installedEmpty')}</div>
                <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                  {t('parent.activity.installedHint')}
                </Typography.Text>
              </>
            }
          />
        )}
      </HCard>
    </div>
  );
}
