/**
 * "/pin-recovery": the secret answer, then a new PIN, after which the parent enters it on
 * "/pin-entry". Reached from the parent's settings (Change PIN), Back returns there, still in
 * parent mode.
 */
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { paths } from '@/config/paths';
import { toast } from '@/lib/toast';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { PinRecoverySteps } from '@/features/pin/components/PinRecoverySteps';

export function PinRecoveryPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const question = useAuthStore((s) => s.secretQuestion);
  const backTo = useAuthStore((s) => s.isParentMode) ? paths.parent.settings : paths.pinEntry;
  const [questionLoaded, setQuestionLoaded] = useState(false);

  useEffect(() => {
    void useAuthStore.getState().getSecretQuestion().finally(() => setQuestionLoaded(true));
  }, []);

  return (
    <PinRecoverySteps
      question={questionLoaded ? question : null}
      verifyAnswer={(answer) => useAuthStore.getState().verifySecretAnswer(answer)}
      resetPin={(newPin) => useAuthStore.getState().resetPin(newPin)}
      onReset={() => {
        toast.success(t('pin.recovery.resetSuccess'));
        navigate(paths.pinEntry);
      }}
      onBack={() => navigate(backTo)}
    />
  );
}
