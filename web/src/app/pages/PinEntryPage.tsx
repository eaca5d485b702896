/** "/pin-entry": the parent PIN turns parent mode on and opens the parent dashboard. */
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { paths } from '@/config/paths';
import { toast } from '@/lib/toast';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { PinEntryCard } from '@/features/pin/components/PinEntryCard';

export function PinEntryPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <PinEntryCard
      verify={(pin) => useAuthStore.getState().verifyPin(pin)}
      onCorrect={() => {
        useAuthStore.getState().enterParentMode();
        toast.success(t('common.success'));
        navigate(paths.parent.dashboard);
      }}
      onBack={() => navigate(paths.child)}
      onForgot={() => navigate(paths.pinRecovery)}
    />
  );
}
