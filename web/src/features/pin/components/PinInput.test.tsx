import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { PinInput } from './PinInput';

function Harness({ initial = '', onValue }: { initial?: string; onValue?: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <PinInput
      value={value}
      autoFocus={false}
      onChange={(next) => {
        setValue(next);
        onValue?.(next);
      }}
    />
  );
}

const inputs = () => Array.from(document.querySelectorAll<HTMLInputElement>('.pin-input__box'));
const value = () => inputs().map((b) => b.value).join('');

describe('PinInput', () => {
  it('pasting digits mixed with letters keeps the first six in order and focuses the last box', () => {
    render(<Harness />);
    fireEvent.paste(inputs()[2], { clipboardData: { getData: () => '12-ab34 5678x9' } });
    expect(value()).toBe('123456');
    expect(document.activeElement).toBe(inputs()[5]);
  });

  it('ignores letters, moves on after a digit, and an emptied box closes the gap', () => {
    const seen = vi.fn();
    render(<Harness onValue={seen} />);
    fireEvent.change(inputs()[0], { target: { value: 'a' } });
    expect(seen).not.toHaveBeenCalled();
    fireEvent.change(inputs()[0], { target: { value: '7' } });
    expect(document.activeElement).toBe(inputs()[1]);
    fireEvent.change(inputs()[1], { target: { value: '8' } });
    fireEvent.change(inputs()[2], { target: { value: '9' } });
    fireEvent.change(inputs()[0], { target: { value: '' } });
    expect(seen).toHaveBeenLastCalledWith('89');
  });

  it('typing over a filled box replaces its digit', () => {
    render(<Harness initial="123" />);
    fireEvent.change(inputs()[1], { target: { value: '25' } });
    expect(value()).toBe('153');
  });

  it('focus jumps back to the first empty box; Backspace in an empty box and the arrows move one box', () => {
    render(<Harness initial="123" />);
    act(() => inputs()[5].focus());
    expect(document.activeElement).toBe(inputs()[3]);
    fireEvent.keyDown(inputs()[3], { key: 'Backspace' });
    expect(document.activeElement).toBe(inputs()[2]);
    fireEvent.keyDown(inputs()[2], { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(inputs()[1]);
    fireEvent.keyDown(inputs()[1], { key: 'ArrowRight' });
    expect(document.activeElement).toBe(inputs()[2]);
  });

  it('focuses the first box by itself when shown empty', async () => {
    vi.useFakeTimers();
    render(<PinInput value="" onChange={() => undefined} />);
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(document.activeElement).toBe(inputs()[0]);
  });

  it('takes the focus back into the first box when a check ends empty, unless something else holds it', () => {
    const outside = document.createElement('input');
    document.body.appendChild(outside);
    for (const [elsewhere, expected] of [[false, 0], [true, -1]] as const) {
      const { rerender, unmount } = render(<PinInput value="000000" autoFocus onChange={() => undefined} />);
      rerender(<PinInput value="000000" autoFocus disabled onChange={() => undefined} />);
      // What a browser does to a box that gets disabled.
      act(() => (elsewhere ? outside.focus() : (document.activeElement as HTMLElement | null)?.blur()));
      rerender(<PinInput value="" autoFocus onChange={() => undefined} />);
      expect(document.activeElement).toBe(expected === 0 ? inputs()[0] : outside);
      unmount();
    }
    outside.remove();
  });

  it("takes the focus back into the first box when the caller empties it while its own button holds the focus (a mismatch)", () => {
    const next = document.createElement('button');
    document.body.appendChild(next);
    const { rerender } = render(<PinInput value="123457" autoFocus onChange={() => undefined} />);
    act(() => next.focus());
    rerender(<PinInput value="" autoFocus onChange={() => undefined} />);
    expect(document.activeElement).toBe(inputs()[0]);
    next.remove();
  });
});
