import { Button, Card, Typography } from 'antd';
import { DisconnectOutlined, SyncOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';
import { SettingRow } from '@/components/SettingRow';
import { useCloudStore } from '../stores/cloudStore';

/** The last sync as the parent reads it, or null when the agent has none (or not a date). */
export function lastSyncText(lastSyncAt: string | null | undefined): string | null {
  if (!lastSyncAt) return null;
  const when = new Date(lastSyncAt);
  return Number.isNaN(when.getTime()) ? null : when.toLocaleString();
}

/** A paired device: its id, its last sync with the way to sync now, and the way to disconnect. */
export function ConnectedCard({ onSyncNow, onDisconnect }: { onSyncNow(): void; onDisconnect(): void }) {
  const { t } = useTranslation();
  const config = useCloudStore((s) => s.config);
  const isSyncing = useCloudStore((s) => s.isSyncing);
  const lastSync = lastSyncText(config?.lastSyncAt);
  return (
          <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
            <HCard title={t('cloud.status.title')}>
              <div className="setting-row">
                <Typography.Text>{t('cloud.status.deviceId')}</Typography.Text>
                <Typography.Text code data-testid="device-id">
                  {`${(config?.deviceId ?? '').slice(0, 8)}...`}
                </Typography.Text>
              </div>
              <div className="setting-row" style={{ marginBottom: 16 }}>
                <Typography.Text>{t('cloud.status.lastSync')}</Typography.Text>
                <Typography.Text data-testid="last-sync">{lastSync ?? t('cloud.status.never')}</Typography.Text>
              </div>
              <Button type="primary" block icon={<SyncOutlined spin={isSyncing} />} loading={isSyncing} onClick={onSyncNow}>
                {isSyncing ? t('cloud.status.syncing') : t('cloud.status.syncNow')}
              </Button>
            </HCard>
            <Card>
              <SettingRow icon={<DisconnectOutlined />} title={t('cloud.status.disconnect')}>
                <Button danger onClick={onDisconnect}>
                  {t('cloud.status.disconnect')}
                </Button>
              </SettingRow>
            </Card>
          </div>
  );
}
