import { useState } from 'react';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { PIN_LENGTH } from './PinSteps';

/**
 * A prompt for the parent PIN: the digits typed so far and whether the last try was wrong. A change
 * clears the wrong mark and the last digit submits; a wrong PIN clears the digits for another try,
 * the right one runs `onCorrect`. Opening the prompt again starts from `reset`.
 */
export function useParentPinPrompt(onCorrect: () => Promise<void>) {
  const [pin, setPin] = useState('');
  const [wrongPin, setWrongPin] = useState(false);

  const reset = () => {
    setPin('');
    setWrongPin(false);
  };

  const submit = async (digits: string) => {
    if (!(await useAuthStore.getState().verifyPin(digits))) {
      setWrongPin(true);
      setPin('');
      return;
    }
    await onCorrect();
  };

  const change = (value: string) => {
    setPin(value);
    setWrongPin(false);
    if (value.length === PIN_LENGTH) void submit(value);
  };

  return { pin, wrongPin, reset, change, submit };
}
