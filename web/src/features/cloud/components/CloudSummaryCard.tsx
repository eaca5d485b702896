import { Button, Typography } from 'antd';
import { CheckCircleFilled, CloudOutlined, MinusCircleOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';
import { useCloudStore } from '../stores/cloudStore';

/** Whether the device is connected to the family account, and the way to the cloud page. */
export function CloudSummaryCard({ onOpen }: { onOpen(): void }) {
  const { t } = useTranslation();
  const registered = useCloudStore((s) => s.config?.isRegistered === true);
  return (
    <HCard title={t('cloud.title')}>
      <div className="setting-row">
        <span className="setting-row-label">
          <CloudOutlined className="setting-row-icon" />
          <span>
            <Typography.Text strong>{t('cloud.subtitle')}</Typography.Text>
            <div data-testid="cloud-summary">
              {registered ? (
                <Typography.Text type="success">
                  <CheckCircleFilled /> {t('cloud.connected')}
                </Typography.Text>
              ) : (
                <Typography.Text type="secondary">
                  <MinusCircleOutlined /> {t('cloud.notConnected')}
                </Typography.Text>
              )}
            </div>
          </span>
        </span>
        <Button data-testid="open-cloud" onClick={onOpen}>
          {registered ? t('common.edit') : t('cloud.pairing.pair')}
        </Button>
      </div>
    </HCard>
  );
}
