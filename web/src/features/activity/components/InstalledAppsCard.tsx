import { useEffect, useRef, useState } from 'react';
import { Button, Empty, Input, Space, Table, Tag, Tooltip, Typography } from 'antd';
import { AppstoreOutlined, ReloadOutlined, SearchOutlined, StopOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import type { InstalledApp } from '@/lib/agentRecords';
import { HCard } from '@/components/HCard';
import { activityApi } from '../api/activityApi';
import { appName, filterInstalled } from '../installedApps';
import { PlatformTag } from './PlatformTag';

const PAGE_SIZE = 15;

/**
 * The installed applications, read on opening (quietly) and again with Refresh (which says how
 * many it found), searchable, each of which the parent can close.
 */
export function InstalledAppsCard({ onKill }: { onKill(appId: string, name: string | null): void }) {
  const { t } = useTranslation();
  const [installed, setInstalled] = useState<InstalledApp[]>([]);
  const [scanning, setScanning] = useState(false);
  const [search, setSearch] = useState('');
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    activityApi
      .listInstalledApps()
      .then((apps) => alive.current && setInstalled(Array.isArray(apps) ? apps : []))
      .catch((error: unknown) => console.error('Failed to list the installed applications:', error));
    return () => {
      alive.current = false;
    };
  }, []);

  const refresh = async () => {
    setScanning(true);
    try {
      const apps = await activityApi.listInstalledApps();
      const list = Array.isArray(apps) ? apps : [];
      if (!alive.current) return;
      setInstalled(list);
      toast.success(t('parent.activity.installedRefreshed', { count: list.length }));
    } catch (error) {
      console.error('Failed to list the installed applications:', error);
      toast.error(t('errors.generic'));
    } finally {
      if (alive.current) setScanning(false);
    }
  };

  const rows = filterInstalled(installed, search);
  return (
      <HCard
        title={
          <Space>
            <AppstoreOutlined />
            {t('parent.activity.installedTitle')}
            {installed.length > 0 && <Tag>{installed.length}</Tag>}
          </Space>
        }
        extra={
          <Button icon={<ReloadOutlined />} loading={scanning} onClick={() => void refresh()}>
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
              pagination={{ pageSize: PAGE_SIZE, showSizeChanger: false, showTitle: false, showTotal: (total) => t('parent.activity.totalApps', { count: total }) }}
              columns={[
                {
                  title: t('parent.activity.appColumn'),
                  key: 'app',
                  render: (_, app) => {
                    const label = appName(app.display_name, app.app_id) ?? app.app_id;
                    return (
                      <div style={{ display: 'flex', gap: 10, alignItems: 'center' }}>
                        <span className="app-tile" style={{ width: 32, height: 32, borderRadius: 8, background: 'linear-gradient(135deg, #F26C2A, #F5A623)' }}>
                          {label.charAt(0).toUpperCase()}
                        </span>
                        <div style={{ minWidth: 0 }}>
                          <div style={{ fontWeight: 600 }}>{label}</div>
                          {app.publisher && (
                            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                              {app.publisher}
                            </Typography.Text>
                          )}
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
                        aria-label={`${t('parent.activity.kill')} ${appName(app.display_name, app.app_id)}`}
                        onClick={() => onKill(app.app_id, appName(app.display_name, app.app_id))}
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
  );
}
