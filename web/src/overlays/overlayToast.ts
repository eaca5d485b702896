/** The warning toast: a title and a short text, a chime, and a bar that drains before it leaves. */
import { defaultEnv, el, pageLanguage, type PageEnv } from './dom';

const DEFAULT_BODY = { tr: 'Süre azalıyor.', en: 'Screen time is almost up.' };
export const TOAST_HIDE_MS = 5600;
const TONES = [
  { frequency: 660, at: 0 },
  { frequency: 880, at: 0.105 },
  { frequency: 660, at: 0.21 },
];

type AudioContextCtor = new () => AudioContext;

/** Three short sine tones; silent when the machine has no audio or anything goes wrong. */
export function playChime(win: Window): void {
  try {
    const Ctor = (win as Window & { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor }).AudioContext ??
      (win as Window & { webkitAudioContext?: AudioContextCtor }).webkitAudioContext;
    if (!Ctor) return;
    const ctx = new Ctor();
    const start = ctx.currentTime;
    for (const tone of TONES) {
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      const t0 = start + tone.at;
      osc.type = 'sine';
      osc.frequency.value = tone.frequency;
      gain.gain.setValueAtTime(0, t0);
      gain.gain.linearRampToValueAtTime(0.095, t0 + 0.012);
      gain.gain.exponentialRampToValueAtTime(0.001, t0 + 0.095);
      osc.connect(gain).connect(ctx.destination);
      osc.start(t0);
      osc.stop(t0 + 0.1);
    }
    win.setTimeout(() => void ctx.close().catch(() => undefined), 700);
  } catch {
    /* no sound: the toast is shown all the same */
  }
}

export function mountOverlayToast(env: PageEnv = defaultEnv()): void {
  const { doc, win } = env;
  const params = new URLSearchParams(env.search);
  const lang = pageLanguage(params, env.browserLanguage);
  doc.documentElement.lang = lang;
  doc.title = 'Holvanta Uyarı';

  const card = el(doc, 'div', 'toast');
  const logo = el(doc, 'img', 'toast__logo');
  logo.src = '/logo.png';
  logo.alt = '';
  const column = el(doc, 'div', 'toast__text');
  column.append(
    el(doc, 'div', 'toast__title', params.get('title') || 'Holvanta'),
    el(doc, 'div', 'toast__body', params.get('body') || DEFAULT_BODY[lang]),
  );
  card.append(logo, column, el(doc, 'div', 'toast__bar'));
  doc.body.appendChild(card);

  playChime(win);
  win.setTimeout(() => card.classList.add('out'), TOAST_HIDE_MS);
}
