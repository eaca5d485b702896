/** The idle indicator: the timer stopped because nobody is at the machine. */
import { defaultEnv, pageLanguage, svg, type PageEnv } from './dom';
import { buildPill, setBadge } from './pill';

const TEXTS = {
  tr: {
    title: 'Süre durdu',
    subtitle: 'Bir süredir hareket yok, sayaç bekliyor',
    resumedTitle: 'Süre devam ediyor',
    resumedSubtitle: 'Tekrar hoş geldin',
    unit: 'dk',
    hourUnit: 'sa',
  },
  en: {
    title: 'Timer paused',
    subtitle: 'No activity for a while, the timer is waiting',
    resumedTitle: 'Timer running again',
    resumedSubtitle: 'Welcome back',
    unit: 'min',
    hourUnit: 'h',
  },
};

export const RESUME_LEAVE_MS = 900;

/**
 * The badge for the remaining minutes: "59 dk", "1 sa 5 dk", "2 sa"; empty for none. Hours and
 * minutes as a clock ("2:00") would read as two minutes.
 */
export function formatLeft(left: string | null, lang: 'tr' | 'en'): string {
  if (left === null || left.trim() === '') return '';
  const minutes = Number(left);
  if (!Number.isFinite(minutes) || minutes <= 0) return '';
  const h = Math.floor(minutes / 60);
  const m = Math.floor(minutes - h * 60);
  const { unit, hourUnit } = TEXTS[lang];
  if (h === 0) return `${m} ${unit}`;
  return m === 0 ? `${h} ${hourUnit}` : `${h} ${hourUnit} ${m} ${unit}`;
}

export function mountIdleIndicator(env: PageEnv = defaultEnv()): void {
  const params = new URLSearchParams(env.search);
  const lang = pageLanguage(params, env.browserLanguage);
  const texts = TEXTS[lang];
  const pill = buildPill(env, 'idle', lang);
  pill.say(texts.title, texts.subtitle);
  setBadge(pill.badge, formatLeft(params.get('left'), lang));

  const { doc } = env;
  pill.mark.append(
    svg(doc, 'svg', { viewBox: '0 0 34 34', width: 34, height: 34, 'aria-hidden': 'true' }, [
      svg(doc, 'circle', { class: 'idle__ring', cx: 17, cy: 17, r: 15 }),
      svg(doc, 'circle', { class: 'idle__disc', cx: 17, cy: 17, r: 11 }),
      svg(doc, 'rect', { class: 'idle__bar', x: 12.5, y: 11.5, width: 3, height: 11, rx: 1.5 }),
      svg(doc, 'rect', { class: 'idle__bar', x: 18.5, y: 11.5, width: 3, height: 11, rx: 1.5 }),
      svg(doc, 'path', { class: 'idle__play', d: 'M14 11.5 L23 17 L14 22.5 Z' }),
    ]),
  );

  let resumed = false;
  (env.win as Window & { __resume?: () => void }).__resume = () => {
    if (resumed) return;
    resumed = true;
    pill.root.classList.add('resumed');
    pill.say(texts.resumedTitle, texts.resumedSubtitle);
    env.win.setTimeout(pill.leave, RESUME_LEAVE_MS);
  };
}
