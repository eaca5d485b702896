import { Button, Input, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';

/** The child's name on a new family's road; Next waits for a name that is not blank. */
export function ChildNameStep({ childName, onChange, onSave, onBack }: { childName: string; onChange(name: string): void; onSave(): void; onBack(): void }) {
  const { t } = useTranslation();
  return (
    <HCard look="glass">
      <Typography.Title level={4}>{t('onboarding.childName.title')}</Typography.Title>
      <Typography.Paragraph type="secondary">{t('onboarding.childName.description')}</Typography.Paragraph>
      <Input
        size="large"
        autoFocus
        data-testid="child-name"
        value={childName}
        placeholder={t('onboarding.childName.placeholder')}
        onChange={(event) => onChange(event.target.value)}
        onPressEnter={onSave}
      />
      <div className="card-actions">
        <Button onClick={onBack}>{t('common.back')}</Button>
        <Button type="primary" disabled={childName.trim() === ''} onClick={onSave}>
          {t('onboarding.childName.next')}
        </Button>
      </div>
    </HCard>
  );
}
