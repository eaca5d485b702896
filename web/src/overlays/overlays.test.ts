import { afterEach } from 'vitest';
import { describe, expect, it, vi } from 'vitest';
import { formatLeft, mountIdleIndicator, RESUME_LEAVE_MS } from './idleIndicator';
import { CIRCUMFERENCE, mountEyeBreak } from './eyeBreak';
import { mountUpdateIndicator, progressWidth } from './updateIndicator';
import { mountOverlayToast, TOAST_HIDE_MS } from './overlayToast';
import type { PageEnv } from './dom';

type Hooks = Window & { __resume?: () => void; __progress?: (p: number) => void; __installing?: () => void; __out?: () => void };

const env = (search: string, browserLanguage?: string): PageEnv => ({ doc: document, win: window, search, browserLanguage });
const text = (selector: string) => document.querySelector(selector)?.textContent;
const pill = () => document.querySelector('.pill')!;
const hooks = () => window as Hooks;

afterEach(() => {
  const w = hooks();
  delete w.__resume;
  delete w.__progress;
  delete w.__installing;
  delete w.__out;
});

describe('idle indicator', () => {
  it.each([
    ['0', 'tr', ''],
    ['-5', 'tr', ''],
    [null, 'tr', ''],
    ['abc', 'en', ''],
    ['59', 'tr', '59 dk'],
    ['59', 'en', '59 min'],
    ['60', 'tr', '1 sa'],
    ['120', 'en', '2 h'],
    ['125', 'en', '2 h 5 min'],
    ['125', 'tr', '2 sa 5 dk'],
  ] as const)('left=%s in %s reads "%s"', (left, lang, expected) => {
    expect(formatLeft(left, lang)).toBe(expected);
  });

  it('hides an empty badge, and __resume switches to the resumed texts and leaves 900 ms later', () => {
    vi.useFakeTimers();
    mountIdleIndicator(env('?lang=en-GB&left=0'));
    expect(document.documentElement.lang).toBe('en');
    expect(text('.pill__title')).toBe('Timer paused');
    expect((document.querySelector('.pill__badge') as HTMLElement).hidden).toBe(true);
    hooks().__resume!();
    hooks().__resume!();
    expect(text('.pill__title')).toBe('Timer running again');
    expect(text('.pill__subtitle')).toBe('Welcome back');
    vi.advanceTimersByTime(RESUME_LEAVE_MS - 1);
    expect(pill().classList.contains('out')).toBe(false);
    vi.advanceTimersByTime(1);
    expect(pill().classList.contains('out')).toBe(true);
  });

  it.each([
    ['', 'en-US', 'Timer paused'],
    ['', undefined, 'Süre durdu'],
    ['?lang=tr', 'en-US', 'Süre durdu'],
  ])('with query "%s" and browser language %s shows "%s"', (search, browserLanguage, title) => {
    mountIdleIndicator(env(search, browserLanguage));
    expect(text('.pill__title')).toBe(title);
  });
});

describe('eye break', () => {
  it('counts 20 down, and reaches the done state at 20 s even when the page was slow', () => {
    vi.useFakeTimers();
    let now = 1_000_000;
    mountEyeBreak(env('?lang=tr'), () => now);
    expect(text('.pill__badge')).toBe('20');
    expect(text('.pill__title')).toBe('Göz molası: uzağa bak');

    now += 5100;
    vi.advanceTimersByTime(250);
    expect(text('.pill__badge')).toBe('15');
    const offset = Number(document.querySelector('.eye__arc')!.getAttribute('stroke-dashoffset'));
    expect(offset).toBeCloseTo((CIRCUMFERENCE * 5.1) / 20, 2);

    now += 60_000; // a stalled page
    vi.advanceTimersByTime(250);
    expect(text('.pill__badge')).toBe('✓');
    expect(text('.pill__title')).toBe('Harika, gözlerin dinlendi');
    expect(pill().classList.contains('done')).toBe(true);
    vi.advanceTimersByTime(1600);
    expect(pill().classList.contains('out')).toBe(true);
  });
});

describe('update notice', () => {
  it.each([
    [0, 4],
    [0.015, 4],
    [0.5, 50],
    [1, 100],
    [Number.NaN, 4],
  ])('__progress(%s) sets the bar to %s %%', (part, width) => {
    expect(progressWidth(part)).toBe(width);
  });

  it('while updating: hooks drive the bar and the subtitle in any order', () => {
    mountUpdateIndicator(env('?lang=en&state=updating&version=1.0.38'));
    expect(text('.pill__title')).toBe('Updating Holvanta');
    expect(pill().getAttribute('role')).toBe('status');
    hooks().__installing!();
    hooks().__progress!(0.42);
    expect(text('.pill__subtitle')).toBe('Installing, it will reopen in a moment');
    expect((document.querySelector('.update__bar') as HTMLElement).style.width).toBe('42%');
    hooks().__out!();
    expect(pill().classList.contains('out')).toBe(true);
  });

  it.each([
    ['?lang=en-GB&state=updated&version=1.0.38', 'Holvanta güncellendi', 'Sürüm 1.0.38 çalışıyor'],
    ['?lang=en&state=updated&version=<b>9</b>', 'Holvanta was updated', 'Now running version <b>9</b>'],
    ['?lang=en&state=updated', 'Holvanta was updated', 'Now running version '],
  ])('%s reads "%s" / "%s" with no progress bar', (search, title, subtitle) => {
    mountUpdateIndicator(env(search, 'en-US'));
    expect(text('.pill__title')).toBe(title);
    expect(text('.pill__subtitle')).toBe(subtitle);
    expect(document.querySelector('.pill b')).toBeNull();
    expect(document.querySelector('.update__track')).toBeNull();
  });
});

describe('warning toast', () => {
  it('sets outside text as text and leaves at 5.6 s', () => {
    vi.useFakeTimers();
    const title = '<img src=x onerror="alert(1)">';
    const body = 'Süre <b>azalıyor</b> & çok';
    const search = `?title=${encodeURIComponent(title)}&body=${encodeURIComponent(body).replace(/%20/g, '+')}&lang=en`;
    mountOverlayToast(env(search));
    expect(text('.toast__title')).toBe(title);
    expect(text('.toast__body')).toBe(body);
    expect(document.querySelector('.toast img[src="x"], .toast b')).toBeNull();
    expect(document.title).toBe('Holvanta Uyarı');
    vi.advanceTimersByTime(TOAST_HIDE_MS);
    expect(document.querySelector('.toast')!.classList.contains('out')).toBe(true);
  });

  it.each([
    ['?lang=en', undefined, 'en'],
    ['?lang=en-GB', undefined, 'en'],
    ['', undefined, 'tr'],
    ['', 'en-US', 'en'],
    ['?lang=', 'en-US', 'tr'],
    ['?lang=tr', 'en-US', 'tr'],
    ['?lang=de', 'en-US', 'tr'],
  ] as const)('with query "%s" and browser language %s falls back to the %s defaults', (search, browserLanguage, lang) => {
    mountOverlayToast(env(search, browserLanguage));
    expect(document.documentElement.lang).toBe(lang);
    expect(text('.toast__title')).toBe('Holvanta');
    expect(text('.toast__body')).toBe(lang === 'en' ? 'Screen time is almost up.' : 'Süre azalıyor.');
  });

  it('is shown silently when the audio interface fails', () => {
    const broken = vi.fn(() => {
      throw new Error('no audio device');
    });
    const win = Object.assign(Object.create(window), { AudioContext: broken, setTimeout: window.setTimeout.bind(window) });
    mountOverlayToast({ doc: document, win, search: '?body=x' });
    expect(broken).toHaveBeenCalled();
    expect(text('.toast__body')).toBe('x');
  });
});
