import { Button } from 'antd';
import { useTranslation } from 'react-i18next';
import { timerApi } from '@/features/timer/api/timerApi';
import { TimeRequestWidget } from '@/features/requests/components/TimeRequestWidget';
import { MessagesButton } from '@/features/messages/components/MessagesButton';

const runAction = (which: 'shutdown' | 'logout') =>
  timerApi
    .executeTimeExpiredAction(which)
    .catch((error: unknown) => console.error(which === 'shutdown' ? 'Failed to shutdown:' : 'Failed to logout:', error));

/** What the child can still do on the expiry screen: ask for time, write, and (if allowed) shut down or log out. */
export function ExpiryActions({ layer, showActionButtons }: { layer: number; showActionButtons: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="fullscreen-actions">
      <TimeRequestWidget layout="card" zIndex={layer} />
      <MessagesButton variant="overlay" zIndex={layer} />
      {showActionButtons && (
        <div className="fullscreen-row">
          <Button danger size="large" onClick={() => void runAction('shutdown')}>
            {t('timeExpired.shutdownButton')}
          </Button>
          <Button size="large" onClick={() => void runAction('logout')}>
            {t('timeExpired.logoutButton')}
          </Button>
        </div>
      )}
    </div>
  );
}
