/**
 * "/time-expired": the day's allowance is used up. The screen holds the window in front, reports
 * the expiry, runs the settings' action after its countdown, lets the child ask for time or write
 * to the parent, and lets the parent in with the PIN. Extra time sends the child back home.
 */
import { useCallback, useState } from 'react';
import { Button } from 'antd';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { paths } from '@/config/paths';
import { toast } from '@/lib/toast';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useFullScreenDuty } from '@/features/window/hooks/useFullScreenDuty';
import { useReportExpiry } from '@/features/timer/hooks/useReportExpiry';
import { useNoWayOut } from '@/features/timer/hooks/useNoWayOut';
import { useExtraTimeReturn } from '@/features/timer/hooks/useExtraTimeReturn';
import { useExpiryAction } from '@/features/timer/hooks/useExpiryAction';
import { ExpiryNotice } from '@/features/timer/components/ExpiryNotice';
import { useParentPinPrompt } from '@/features/pin/hooks/useParentPinPrompt';
import { ExpiryPinDialog } from '@/features/pin/components/ExpiryPinDialog';
import { enterParentModeOverCover } from '../flows/parentMode';
import { ExpiryActions } from './expired/ExpiryActions';
import '@/styles/fullscreen.css';

const LAYER = 10000;

export function TimeExpiredPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const settings = useSettingsStore((s) => s.settings);
  const [pinOpen, setPinOpen] = useState(false);

  useFullScreenDuty(pinOpen);
  useReportExpiry();
  useNoWayOut();
  useExtraTimeReturn(
    settings.dailyLimitMinutes,
    useCallback(() => navigate(paths.child), [navigate]),
  );
  const expiry = useExpiryAction(settings.timeExpiredAction, settings.timeExpiredCountdownMinutes);

  const parentPin = useParentPinPrompt(
    (pin) => useAuthStore.getState().verifyPin(pin),
    async () => {
      await enterParentModeOverCover();
      setPinOpen(false);
      toast.success(t('common.success'));
      navigate(paths.parent.dashboard);
    },
  );

  const openPin = () => {
    parentPin.reset();
    setPinOpen(true);
  };

  return (
    <div className="fullscreen fullscreen--expired" onContextMenu={(event) => event.preventDefault()} data-testid="time-expired">
      <ExpiryNotice action={settings.timeExpiredAction} {...expiry} />
      {!expiry.executing && <ExpiryActions layer={LAYER} showActionButtons={settings.showExpiredActionButtons} />}
      <Button size="large" className="fullscreen-unlock" onClick={openPin}>
        {t('timeExpired.parentUnlock')}
      </Button>

      <ExpiryPinDialog
        open={pinOpen}
        layer={LAYER}
        prompt={parentPin}
        onCancel={() => {
          parentPin.reset();
          setPinOpen(false);
        }}
      />
    </div>
  );
}
