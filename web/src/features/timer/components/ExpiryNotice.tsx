/**
 * What the expiry screen says: the day is over, and what its action is doing: the countdown to it
 * (red in the last 30 seconds), that it runs, or that the system refused it.
 */
import { ClockCircleOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { TickText } from '@/components/TickText';
import type { ExpiryAction } from '../hooks/useExpiryAction';
import '@/styles/fullscreen.css';

const clockText = (seconds: number) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;

export function ExpiryNotice({ action, countdown, executing, refused }: ExpiryAction & { action: string }) {
  const { t } = useTranslation();
  const showCountdown = countdown !== null && !executing && !refused;
  return (
    <>
      <div className="fullscreen-icon">
        <ClockCircleOutlined />
      </div>
      <h1>{t('timeExpired.title')}</h1>
      <p className="fullscreen-line">{t('timeExpired.message')}</p>
      {showCountdown && (
        <div>
          <p className="fullscreen-line">{t(action === 'shutdown' ? 'timeExpired.countdownShutdown' : 'timeExpired.countdownLogout')}</p>
          <div className="expiry-countdown" style={{ color: countdown <= 30 ? '#E54B4B' : '#fff' }} data-testid="expiry-countdown">
            <TickText text={clockText(countdown)} />
          </div>
        </div>
      )}
      {executing && <p className="fullscreen-line">{t(action === 'shutdown' ? 'timeExpired.shuttingDown' : 'timeExpired.loggingOut')}</p>}
      {refused && (
        <p className="fullscreen-line" role="status">
          {t(refused === 'shutdown' ? 'timeExpired.shutdownFailed' : 'timeExpired.logoutFailed')}
        </p>
      )}
    </>
  );
}
