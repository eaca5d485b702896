import { LockOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useTranslation } from 'react-i18next';
import { useScreenLockStore } from '../stores/screenLockStore';
import '@/styles/fullscreen.css';

/** What the lock screen says: the screen is locked, the parent's message and since when, when known. */
export function LockNotice() {
  const { t } = useTranslation();
  const message = useScreenLockStore((s) => s.message);
  const lockedAt = useScreenLockStore((s) => s.lockedAt);
  return (
    <>
      <div className="fullscreen-icon fullscreen-icon--lock">
        <LockOutlined />
      </div>
      <h1>{t('screenLock.title')}</h1>
      <p className="fullscreen-line">{t('screenLock.subtitle')}</p>
      {message && (
        <div className="lock-message">
          <div className="lock-message__caption">{t('screenLock.messageFromParent')}</div>
          <div className="lock-message__text" data-testid="lock-message">
            {message}
          </div>
        </div>
      )}
      {lockedAt && <p className="fullscreen-line">{t('screenLock.since', { time: dayjs(lockedAt).format('HH:mm') })}</p>}
    </>
  );
}
