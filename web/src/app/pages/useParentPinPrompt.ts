import { useRef, useState } from 'react';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { PIN_LENGTH } from './PinSteps';

/**
 * A prompt for the parent PIN: the digits typed so far and whether the last try was wrong. A change
 * clears the wrong mark and the last digit submits; a wrong PIN clears the digits for another try,
 * the right one runs `onCorrect`. Opening the prompt again starts from `reset`. One check runs at
 * a time: the last digit and the confirm button together must not count one wrong PIN twice
 * toward the lock-out.
 */
export function useParentPinPrompt(onCorrect: () => Promise<void>) {
  const [pin, setPin] = useState('');
  const [wrongPin, setWrongPin] = useState(false);
  const checking = useRef(false);

  const reset = () => {
    setPin('');
    setWrongPin(false);
  };

  const submit = async (digits: string) => {
    if (checking.current) return;
    checking.current = true;
    try {
      if (!(await useAuthStore.getState().verifyPin(digits))) {
        setWrongPin(true);
        setPin('');
        return;
      }
      await onCorrect();
    } finally {
      checking.current = false;
    }
  };

  const change = (value: string) => {
    setPin(value);
    setWrongPin(false);
    if (value.length === PIN_LENGTH) void submit(value);
  };

  return { pin, wrongPin, reset, change, submit };
}
