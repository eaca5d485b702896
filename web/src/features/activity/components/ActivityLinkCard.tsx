import { Button, Typography } from 'antd';
import { AppstoreOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';

/** The way from the dashboard to the activity page. */
export function ActivityLinkCard({ onOpen }: { onOpen(): void }) {
  const { t } = useTranslation();
  return (
    <HCard>
      <div className="setting-row">
        <span className="setting-row-label">
          <AppstoreOutlined className="setting-row-icon" />
          <span>
            <Typography.Text strong>{t('parent.activity.title')}</Typography.Text>
            <div>
              <Typography.Text type="secondary">{t('parent.activity.pageDesc')}</Typography.Text>
            </div>
          </span>
        </span>
        <Button type="primary" onClick={onOpen}>
          {t('common.open')}
        </Button>
      </div>
    </HCard>
  );
}
