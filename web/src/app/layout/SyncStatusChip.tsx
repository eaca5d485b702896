import { Button, Tooltip } from 'antd';
import { SyncOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { periodicSync } from '../flows/cloudSync';
import { colors } from '../theme';

/** Live or polling sync state of a paired device; a click syncs now. */
export function SyncStatusChip() {
  const { t } = useTranslation();
  const registered = useCloudStore((s) => s.config?.isRegistered === true);
  const isSyncing = useCloudStore((s) => s.isSyncing);
  const lastError = useCloudStore((s) => s.lastError);
  const live = useCloudStore((s) => s.liveConnected);
  if (!registered) return null;

  const dot = lastError ? colors.error : live ? colors.success : colors.warning;
  const label = isSyncing ? t('common.syncingShort') : t(live ? 'cloud.status.live' : 'cloud.status.polling');
  const tip = lastError
    ? `${t('common.error')}: ${lastError}`
    : `${t(live ? 'cloud.status.liveHint' : 'cloud.status.pollingHint')} ${t('cloud.status.syncNow')}`;

  return (
    <Tooltip title={tip}>
      <Button
        type="text"
        size="small"
        disabled={isSyncing}
        onClick={() => void periodicSync()}
        data-testid="sync-chip"
        icon={
          isSyncing ? (
            <SyncOutlined spin />
          ) : (
            <span style={{ display: 'inline-block', width: 8, height: 8, borderRadius: '50%', background: dot }} />
          )
        }
      >
        {label}
      </Button>
    </Tooltip>
  );
}
