/**
 * The six-box PIN input every PIN prompt uses. Controlled: the caller holds the digits typed so
 * far and reacts to the last one itself.
 */
import { useEffect, useLayoutEffect, useRef, type ClipboardEvent, type KeyboardEvent } from 'react';
import './PinInput.css';

export interface PinInputProps {
  length?: number;
  value: string;
  onChange(value: string): void;
  disabled?: boolean;
  error?: boolean;
  autoFocus?: boolean;
  /** Accessible name of the group. */
  label?: string;
}

const FOCUS_RETRIES_MS = [0, 80, 200, 400, 700];
const digitsOf = (text: string) => text.replace(/\D/g, '');

export function PinInput({ length = 6, value, onChange, disabled = false, error = false, autoFocus = true, label }: PinInputProps) {
  const boxes = useRef<Array<HTMLInputElement | null>>([]);
  const group = useRef<HTMLDivElement | null>(null);
  // The value as last reported: focus moves before the caller re-renders with it.
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  }, [value]);

  const focusBox = (index: number) => boxes.current[Math.max(0, Math.min(index, length - 1))]?.focus();

  useEffect(() => {
    if (!autoFocus || disabled || value !== '') return;
    const timers = FOCUS_RETRIES_MS.map((ms) =>
      setTimeout(() => {
        if (!group.current?.contains(document.activeElement)) focusBox(0);
      }, ms),
    );
    return () => timers.forEach(clearTimeout);
    // Only when the input is shown; later value changes must not steal focus back.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The caller empties the boxes after a wrong PIN or a mismatch, often while its own button (now
  // disabled) holds the focus, and a check disables the boxes, which drops it: the next try starts
  // in the first box, unless the person has moved on to another field.
  const was = useRef({ disabled, value });
  useEffect(() => {
    const before = was.current;
    was.current = { disabled, value };
    const emptied = before.value !== '' && value === '';
    const reenabled = before.disabled && !disabled;
    if ((!emptied && !reenabled) || disabled || !autoFocus || value !== '') return;
    const focused = document.activeElement;
    const typingElsewhere = focused instanceof HTMLElement && focused.matches('input, textarea, select, [contenteditable]') && !group.current?.contains(focused);
    if (!typingElsewhere) focusBox(0);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [disabled, value]);

  const report = (next: string) => {
    latest.current = next;
    onChange(next);
  };

  const handleFocus = (index: number) => {
    const firstEmpty = Math.min(latest.current.length, length - 1);
    if (index > firstEmpty) focusBox(firstEmpty);
  };

  const handleChange = (index: number, raw: string) => {
    const position = Math.min(index, value.length);
    if (raw === '') {
      report(value.slice(0, position) + value.slice(position + 1));
      return;
    }
    let typed = digitsOf(raw);
    const existing = value[position];
    // The box already held a digit: the browser hands us old and new together.
    if (existing !== undefined && typed.length > 1) {
      if (raw.startsWith(existing)) typed = digitsOf(raw.slice(1));
      else if (raw.endsWith(existing)) typed = digitsOf(raw.slice(0, -1));
    }
    if (typed === '') return;
    report((value.slice(0, position) + typed + value.slice(position + 1)).slice(0, length));
    if (index < length - 1) focusBox(index + 1);
  };

  const handleKeyDown = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Backspace' && !value[index]) {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === 'ArrowLeft') {
      event.preventDefault();
      focusBox(index - 1);
    } else if (event.key === 'ArrowRight') {
      event.preventDefault();
      focusBox(index + 1);
    }
  };

  const handlePaste = (event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    const pasted = digitsOf(event.clipboardData.getData('text')).slice(0, length);
    report(pasted);
    focusBox(pasted.length);
  };

  return (
    <div className="pin-input" role="group" aria-label={label} ref={group}>
      {Array.from({ length }, (_, index) => (
        <input
          key={index}
          ref={(element) => {
            boxes.current[index] = element;
          }}
          className={`pin-input__box${error ? ' pin-input__box--error' : ''}`}
          type="password"
          inputMode="numeric"
          autoComplete="off"
          aria-label={`${index + 1}`}
          value={value[index] ?? ''}
          disabled={disabled}
          onFocus={() => handleFocus(index)}
          onChange={(event) => handleChange(index, event.target.value)}
          onKeyDown={(event) => handleKeyDown(index, event)}
          onPaste={handlePaste}
        />
      ))}
    </div>
  );
}
