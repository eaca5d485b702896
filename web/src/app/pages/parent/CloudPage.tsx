/**
 * "/parent/cloud": pairs the device with a family account by the code from the parent panel,
 * shows the connection while it exists, syncs on demand and disconnects. The agent does the
 * pairing and all backend traffic; the page drives the cloud store and the flows.
 */
import { useEffect, useState } from 'react';
import { Modal, Spin, Tag } from 'antd';
import { CheckCircleFilled, MinusCircleOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { isBackendConfigured } from '@/config/backend';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { ConnectedCard } from '@/features/cloud/components/ConnectedCard';
import { PairingCard } from '@/features/cloud/components/PairingCard';
import { MIN_CODE_LENGTH, pairingErrorKey } from '@/features/cloud/pairingCode';
import { syncWithCloud } from '../../flows/cloudSync';
import { adoptPairedProfile, pairWithCode } from '../../flows/pairing';
import { PageHeading } from './PageHeading';
import './parent.css';

export function CloudPage() {
  const { t } = useTranslation();
  const config = useCloudStore((s) => s.config);
  const isLoading = useCloudStore((s) => s.isLoading);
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
      console.error('Sync failed:', result.error);
      toast.error(t('cloud.status.syncError'));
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
          <ConnectedCard onSyncNow={() => void syncNow()} onDisconnect={() => setConfirmOpen(true)} />
        ) : (
          <PairingCard code={code} onCode={setCode} pairing={pairing} onPair={() => void pair()} />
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
