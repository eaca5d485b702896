/** "/pin-setup": the parent's PIN and secret question; finishing lands on the child's home. */
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { paths } from '@/config/paths';
import { toast } from '@/lib/toast';
import { PinSetupSteps } from '@/features/pin/components/PinSetupSteps';
import { finishPinSetup } from '../flows/pinSetup';

export function PinSetupPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <PinSetupSteps
      onFinish={async (pin, question, answer) => {
        await finishPinSetup(pin, question, answer);
        toast.success(t('common.success'));
        navigate(paths.child);
      }}
    />
  );
}
