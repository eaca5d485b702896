import { Alert, Button, Collapse, Input, Typography } from 'antd';
import { LinkOutlined, QuestionCircleOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { isBackendConfigured } from '@/config/backend';
import { HCard } from '@/components/HCard';
import { useCloudStore } from '../stores/cloudStore';
import { MAX_CODE_LENGTH, MIN_CODE_LENGTH, pairingErrorKey } from '../pairingCode';

interface Props {
  code: string;
  onCode(code: string): void;
  pairing: boolean;
  onPair(): void;
}

/** The pairing code box of an unpaired device; a build without a backend says it cannot pair. */
export function PairingCard({ code, onCode, pairing, onPair }: Props) {
  const { t } = useTranslation();
  const lastError = useCloudStore((s) => s.lastError);
  return (
          <HCard title={t('cloud.pairing.title')}>
      <Typography.Paragraph type="secondary">{t('cloud.pairing.description')}</Typography.Paragraph>
      {!isBackendConfigured() && <Alert type="warning" showIcon data-testid="no-backend" message={t('cloud.pairing.noBackend')} style={{ marginBottom: 12 }} />}
      <Typography.Text strong>{t('cloud.pairing.enterCode')}</Typography.Text>
      <Input
        size="large"
        data-testid="pairing-code"
        value={code}
        maxLength={MAX_CODE_LENGTH}
        placeholder={t('cloud.pairing.codePlaceholder')}
        style={{ fontSize: '1.5rem', letterSpacing: '0.5rem', textAlign: 'center', margin: '8px 0 16px' }}
        onChange={(e) => onCode(e.target.value.toUpperCase().slice(0, MAX_CODE_LENGTH))}
        onPressEnter={onPair}
      />
      <Button
        type="primary"
        size="large"
        block
        icon={<LinkOutlined />}
        loading={pairing}
        disabled={code.length < MIN_CODE_LENGTH || !isBackendConfigured()}
        onClick={onPair}
      >
        {pairing ? t('cloud.pairing.pairing') : t('cloud.pairing.pair')}
      </Button>
      {lastError && (
        <Typography.Paragraph type="danger" style={{ marginTop: 12 }} data-testid="cloud-error">
          {t(pairingErrorKey(lastError))}
        </Typography.Paragraph>
      )}
      <Collapse
        ghost
        style={{ marginTop: 16 }}
        items={[
          {
            key: 'help',
            label: (
              <span>
                <QuestionCircleOutlined /> {t('cloud.pairing.howToGet')}
              </span>
            ),
            children: <Typography.Paragraph style={{ whiteSpace: 'pre-line' }}>{t('cloud.pairing.howToGetDesc')}</Typography.Paragraph>,
          },
        ]}
      />
    </HCard>
  );
}
