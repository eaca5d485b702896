/** What the page tests do on a rendered page: press a button by its text's key, type into the PIN boxes. */
import { fireEvent, screen } from '@testing-library/react';
import { t } from '@/i18n';

const pinBoxes = (scope = '') => document.querySelectorAll<HTMLInputElement>(`${scope} .pin-input input`);

function typeInto(boxes: NodeListOf<HTMLInputElement>, pin: string): void {
  pin.split('').forEach((digit, index) => fireEvent.change(boxes[index], { target: { value: digit } }));
}

/** Types the digits one box at a time into the page's PIN input. */
export function typePin(pin: string): void {
  typeInto(pinBoxes(), pin);
}

/** Types the digits into the PIN input of the open dialog. */
export function typeDialogPin(pin: string): void {
  typeInto(pinBoxes('.ant-modal'), pin);
}

/** The digits the PIN input holds. */
export const pinValue = (): string => Array.from(pinBoxes(), (box) => box.value).join('');

/** The button whose text is the language key's, in the current language. */
export const button = (key: string): HTMLButtonElement => screen.getByText(t(key)).closest('button')!;
