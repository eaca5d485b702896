import { Button } from 'antd';
import { useTranslation } from 'react-i18next';
import { timerApi } from '../api/timerApi';
import '@/styles/fullscreen.css';

const runAction = (which: 'shutdown' | 'logout') =>
  timerApi
    .executeTimeExpiredAction(which)
    .catch((error: unknown) => console.error(which === 'shutdown' ? 'Failed to shutdown:' : 'Failed to logout:', error));

/** The expiry screen's shut-down and log-out buttons, shown when the settings allow them. */
export function ExpiryActionButtons() {
  const { t } = useTranslation();
  return (
    <div className="fullscreen-row">
      <Button danger size="large" onClick={() => void runAction('shutdown')}>
        {t('timeExpired.shutdownButton')}
      </Button>
      <Button size="large" onClick={() => void runAction('logout')}>
        {t('timeExpired.logoutButton')}
      </Button>
    </div>
  );
}
