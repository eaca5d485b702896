/**
 * "/parent/cloud": pairs the device with a family account by the code from the parent panel,
 * shows the connection while it exists, syncs on demand and disconnects. The agent does the
 * pairing and all backend traffic; the page drives the cloud store and the flows.
 */
import { useEffect, useState } from 'react';
import { Alert, Button, Card, Collapse, Input, Modal, Spin, Tag, Typography } from 'antd';
import {
  CheckCircleFilled,
  DisconnectOutlined,
  LinkOutlined,
  MinusCircleOutlined,
  QuestionCircleOutlined,
  SyncOutlined,
} from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { syncWithCloud } from '../../flows/cloudSync';
import { adoptPairedProfile, MAX_CODE_LENGTH, MIN_CODE_LENGTH, pairingErrorKey, pairWithCode } from '../../flows/pairing';
import { isBackendConfigured } from '@/config/backend';
import { HCard } from '@/components/HCard';
import { SettingRow } from '@/components/SettingRow';
import { PageHeading } from './PageHeading';
import './parent.css';

/** The last sync as a local date and time, or null when there is none or it cannot be read. */
export function lastSyncText(lastSyncAt: string | null | undefined): string | null {
  if (!lastSyncAt) return null;
  const when = new Date(lastSyncAt);
  return Number.isNaN(when.getTime()) ? null : when.toLocaleString();
}

export function CloudPage() {
  const { t } = useTranslation();
  const config = useCloudStore((s) => s.config);
  const isLoading = useCloudStore((s) => s.isLoading);
  const isSyncing = useCloudStore((s) => s.isSyncing);
  const lastError = useCloudStore((s) => s.lastError);
  const registered = config?.isRegistered === true;
  const [code, setCode] = useState('');
  const [pairing, setPairing] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);

  useEffect(() => {
    void useCloudStore.getState().loadConfig();
  }, []);

  useEffect(() => {
    if (registered) useCloudStore.getState().startAutoSync();
  }, [registered]);

  const pair = async () => {
    if (!isBackendConfigured()) return;
    if (code.length < MIN_CODE_LENGTH) {
      toast.error(t('cloud.pairing.invalidCode'));
      return;
    }
    setPairing(true);
    try {
      const result = await pairWithCode(code);
      if (!result.success) {
        toast.error(t(pairingErrorKey(result.error)));
        return;
      }
      toast.success(t('cloud.pairing.success'));
      setCode('');
      if (!(await adoptPairedProfile(result.profileId))) toast.warning(t('profile.noProfiles'));
      await useSettingsStore.getState().loadSettings();
    } catch (error) {
      console.error('Pairing failed:', error);
      toast.error(t('cloud.pairing.error'));
    } finally {
      setPairing(false);
    }
  };

  const syncNow = async () => {
    const result = await syncWithCloud();
    if (result.success) {
      toast.success(t('cloud.status.syncSuccess'));
      void useSettingsStore.getState().loadSettings();
    } else {
      toast.error(result.error || t('cloud.status.syncError'));
    }
  };

  const disconnect = async () => {
    await useCloudStore.getState().unpairDevice();
    if (useCloudStore.getState().config?.isRegistered === true) {
      toast.error(t('errors.generic'));
      return;
    }
    setConfirmOpen(false);
    toast.success(t('common.success'));
  };

  const lastSync = lastSyncText(config?.lastSyncAt);

  return (
    <div className="parent-page" style={{ maxWidth: 720 }}>
      <PageHeading
        title={t('cloud.title')}
        extra={
          registered ? (
            <Tag color="success" icon={<CheckCircleFilled />} data-testid="cloud-state">
              {t('cloud.connected')}
            </Tag>
          ) : (
            <Tag icon={<MinusCircleOutlined />} data-testid="cloud-state">
              {t('cloud.notConnected')}
            </Tag>
          )
        }
      />
      <Spin spinning={isLoading}>
        {registered ? (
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
              <Button type="primary" block icon={<SyncOutlined spin={isSyncing} />} loading={isSyncing} onClick={() => void syncNow()}>
                {isSyncing ? t('cloud.status.syncing') : t('cloud.status.syncNow')}
              </Button>
            </HCard>
            <Card>
              <SettingRow icon={<DisconnectOutlined />} title={t('cloud.status.disconnect')}>
                <Button danger onClick={() => setConfirmOpen(true)}>
                  {t('cloud.status.disconnect')}
                </Button>
              </SettingRow>
            </Card>
          </div>
        ) : (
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
              onChange={(e) => setCode(e.target.value.toUpperCase().slice(0, MAX_CODE_LENGTH))}
              onPressEnter={() => void pair()}
            />
            <Button
              type="primary"
              size="large"
              block
              icon={<LinkOutlined />}
              loading={pairing}
              disabled={code.length < MIN_CODE_LENGTH || !isBackendConfigured()}
              onClick={() => void pair()}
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
        )}
      </Spin>
      <Modal
        open={confirmOpen}
        title={t('cloud.status.disconnect')}
        okText={t('common.confirm')}
        okButtonProps={{ danger: true }}
        cancelText={t('common.cancel')}
        onOk={() => void disconnect()}
        onCancel={() => setConfirmOpen(false)}
      >
        {t('cloud.status.disconnectConfirm')}
      </Modal>
    </div>
  );
}
