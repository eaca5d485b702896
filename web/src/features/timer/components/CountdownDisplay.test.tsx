import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { CountdownDisplay } from './CountdownDisplay';

describe('countdown', () => {
  // Redrawn once a second: an animation on it would paint frames between the seconds.
  it('draws the share left as a bar in the countdown colour, with nothing animated', () => {
    const { container, getByRole } = render(<CountdownDisplay remainingMinutes={30} totalMinutes={120} showProgress />);
    const bar = getByRole('progressbar');
    expect(bar.getAttribute('aria-valuenow')).toBe('25');
    const fill = bar.firstElementChild as HTMLElement;
    expect(fill.style.width).toBe('25%');
    expect(fill.style.backgroundColor).toBe('rgb(245, 166, 35)');
    for (const element of Array.from(container.querySelectorAll<HTMLElement>('*'))) {
      const style = getComputedStyle(element);
      expect([style.transitionDuration, style.transition].filter((v) => v && v !== '0s' && v !== 'none')).toEqual([]);
      expect(style.animationName || 'none').toBe('none');
    }
  });
});
