import { useRef, useState } from 'react';
import { PIN_LENGTH } from '../pinRules';

/**
 * A prompt for the parent PIN: the digits typed so far and whether the last try was wrong. A change
 * clears the wrong mark and the last digit submits; `verify` checks the PIN (the auth store's check,
 * which also shows a lock-out), a wrong PIN clears the digits for another try, the right one runs
 * `onCorrect`. Opening the prompt again starts from `reset`. One check runs at a time: the last
 * digit and the confirm button together must not count one wrong PIN twice toward the lock-out.
 */
export function useParentPinPrompt(verify: (pin: string) => Promise<boolean>, onCorrect: () => Promise<void>) {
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
      if (!(await verify(digits))) {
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

export type ParentPinPrompt = ReturnType<typeof useParentPinPrompt>;
