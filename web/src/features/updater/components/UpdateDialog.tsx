/**
 * Offers an available update on the parent dashboard and follows its installation. It opens only
 * when updates do not install by themselves, and a required update cannot be put off.
 */
import { useEffect, useState } from 'react';
import { Button, Modal, Progress, Typography } from 'antd';
import { CheckCircleFilled, CloseCircleFilled, DownloadOutlined, SyncOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { updaterApi } from '../api/updaterApi';
import { useUpdater, type UpdateStatus } from '../hooks/useUpdater';

export const AUTO_CHECK_DELAY_MS = 3000;
const REQUIRED_MARKS = ['[REQUIRED]', '[ZORUNLU]'];

export const isRequiredUpdate = (notes: string | null | undefined) => REQUIRED_MARKS.some((mark) => (notes ?? '').includes(mark));
export const cleanNotes = (notes: string) => REQUIRED_MARKS.reduce((text, mark) => text.split(mark).join(''), notes).trim();

const TITLES: Partial<Record<UpdateStatus, string>> = {
  available: 'updater.available',
  downloading: 'updater.downloading',
  ready: 'updater.ready',
  error: 'updater.error',
};

export function UpdateDialog({ autoCheck = true, checkDelayMs = AUTO_CHECK_DELAY_MS }: { autoCheck?: boolean; checkDelayMs?: number }) {
  const { t } = useTranslation();
  const { status, progress, errorKey, updateInfo, checkForUpdate, downloadAndInstall } = useUpdater();
  const [autoUpdate, setAutoUpdate] = useState<boolean | null>(null);
  const [open, setOpen] = useState(false);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    let alive = true;
    updaterApi
      .getSettings()
      .then((settings) => alive && setAutoUpdate(Boolean(settings?.autoUpdate)))
      .catch((failure: unknown) => console.error('Failed to fetch settings for updater:', failure));
    const timer = autoCheck ? window.setTimeout(() => void checkForUpdate(), checkDelayMs) : undefined;
    return () => {
      alive = false;
      window.clearTimeout(timer);
    };
  }, [autoCheck, checkDelayMs, checkForUpdate]);

  // Once open the dialog stays open through the following states until it is closed.
  if (!open && status === 'available' && !dismissed && autoUpdate === false) setOpen(true);

  const required = isRequiredUpdate(updateInfo?.body);
  const busy = status === 'downloading' || status === 'ready';
  const closable = !busy && !required;
  const close = () => {
    setOpen(false);
    setDismissed(true);
  };

  let footer: JSX.Element[] | null;
  if (busy) footer = null;
  else if (status === 'error')
    footer = [
      <Button key="close" onClick={close}>
        {t('common.close')}
      </Button>,
    ];
  else
    footer = [
      ...(required
        ? []
        : [
            <Button key="later" onClick={close}>
              {t('updater.later')}
            </Button>,
          ]),
      <Button key="now" type="primary" onClick={() => void downloadAndInstall()}>
        {t('updater.updateNow')}
      </Button>,
    ];

  return (
    <Modal
      open={open}
      centered
      width={420}
      title={t(TITLES[status] ?? 'updater.title')}
      closable={closable}
      maskClosable={false}
      keyboard={closable}
      onCancel={closable ? close : undefined}
      footer={footer}
    >
      <div style={{ textAlign: 'center' }} data-testid="update-dialog-body">
        {status === 'downloading' ? (
          <>
            <SyncOutlined spin style={{ fontSize: 32, color: '#F26C2A' }} />
            <p>{t('updater.downloadingDesc')}</p>
            <Progress percent={progress} status="active" strokeColor={{ from: '#F26C2A', to: '#FF8347' }} />
          </>
        ) : status === 'ready' ? (
          <>
            <CheckCircleFilled style={{ fontSize: 32, color: '#2BB673' }} />
            <p>{t('updater.readyDesc')}</p>
            <Progress percent={100} status="success" />
          </>
        ) : status === 'error' ? (
          <>
            <CloseCircleFilled style={{ fontSize: 32, color: '#E54B4B' }} />
            <p style={{ color: '#E54B4B' }}>{t(errorKey ?? 'updater.checkFailed')}</p>
            <Button onClick={() => void checkForUpdate()}>{t('updater.retry')}</Button>
          </>
        ) : (
          <>
            <DownloadOutlined style={{ fontSize: 32, color: '#F26C2A' }} />
            <p>{t('updater.availableDesc')}</p>
            {updateInfo && (
              <div style={{ background: '#FFF5EC', border: '1px solid #EFE6DB', padding: 12, borderRadius: 12, textAlign: 'left' }}>
                <Typography.Text strong>
                  {t('updater.version')}: {updateInfo.version}
                </Typography.Text>
                <div style={{ fontSize: 13, whiteSpace: 'pre-line' }}>
                  <Typography.Text type="secondary">{cleanNotes(updateInfo.body)}</Typography.Text>
                </div>
              </div>
            )}
          </>
        )}
      </div>
    </Modal>
  );
}
