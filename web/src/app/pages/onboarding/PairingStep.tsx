import { Alert, Button, Input, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import { isBackendConfigured } from '@/config/backend';
import { HCard } from '@/components/HCard';
import { MAX_CODE_LENGTH, MIN_CODE_LENGTH } from '@/features/cloud/pairingCode';
import { colors } from '../../theme';

interface Props {
  code: string;
  onCode(code: string): void;
  error: string | null;
  busy: boolean;
  onPair(): void;
  onBack(): void;
}

/** The family road: the pairing code from the parent panel; a build without a backend says it cannot pair. */
export function PairingStep({ code, onCode, error, busy, onPair, onBack }: Props) {
  const { t } = useTranslation();
  return (
    <HCard look="glass">
      <Typography.Title level={4}>{t('cloud.pairing.title')}</Typography.Title>
      <Typography.Paragraph type="secondary">{t('cloud.pairing.enterCode')}</Typography.Paragraph>
      <Input
        size="large"
        autoFocus
        data-testid="pairing-code"
        className="pairing-code"
        value={code}
        maxLength={MAX_CODE_LENGTH}
        placeholder="XXXXXXXX"
        onChange={(event) => onCode(event.target.value.toUpperCase())}
        onPressEnter={onPair}
      />
      {error && <Alert type="error" showIcon message={error} style={{ marginTop: 12 }} />}
      {!isBackendConfigured() && <Alert type="warning" showIcon data-testid="no-backend" message={t('cloud.pairing.noBackend')} style={{ marginTop: 12 }} />}
      <Typography.Paragraph type="secondary" style={{ marginTop: 12, whiteSpace: 'pre-line', fontSize: 12, color: colors.textTertiary }}>
        {t('cloud.pairing.howToGetDesc')}
      </Typography.Paragraph>
      <div className="card-actions">
        <Button onClick={onBack}>{t('common.back')}</Button>
        <Button type="primary" loading={busy} disabled={code.length < MIN_CODE_LENGTH || !isBackendConfigured()} onClick={onPair}>
          {t('cloud.pairing.pair')}
        </Button>
      </div>
    </HCard>
  );
}
