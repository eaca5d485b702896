import { Button, Typography } from 'antd';
import { CheckCircleFilled } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';

/** The thanks after a sent note, with the way to write another. */
export function FeedbackSent({ onAnother }: { onAnother(): void }) {
  const { t } = useTranslation();
  return (
    <HCard style={{ textAlign: 'center' }} data-testid="feedback-sent">
      <CheckCircleFilled style={{ color: '#2BB673', fontSize: 48 }} />
      <Typography.Title level={4}>{t('feedback.successTitle')}</Typography.Title>
      <Typography.Paragraph type="secondary" style={{ maxWidth: 420, margin: '0 auto 16px' }}>
        {t('feedback.successDesc')}
      </Typography.Paragraph>
      <Button onClick={onAnother}>{t('feedback.sendAnother')}</Button>
    </HCard>
  );
}
