import { Button, Empty, Typography } from 'antd';
import { DesktopOutlined, StopOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import type { ForegroundApp } from '@/lib/agentRecords';
import { HCard } from '@/components/HCard';
import { isSelf, shownName } from '../installedApps';
import { PlatformTag } from './PlatformTag';

/** The application in front now, which the parent can close, and the records waiting to be sent. */
export function CurrentAppCard({ current, pendingCount, onKill }: { current: ForegroundApp | null; pendingCount: number; onKill(appId: string, name: string | null): void }) {
  const { t } = useTranslation();
  const name = current ? shownName(current) : null;
  return (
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
            </div>
            {current.appId && !isSelf(current.appId) && (
              <Button danger type="primary" size="large" icon={<StopOutlined />} onClick={() => onKill(current.appId!, name)}>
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

  );
}
