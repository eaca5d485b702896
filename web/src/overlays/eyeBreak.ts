/** The eye-break reminder: look away for 20 seconds, then carry on. */
import { defaultEnv, pageLanguage, svg, type PageEnv } from './dom';
import { buildPill, setBadge } from './pill';

const TEXTS = {
  tr: {
    title: 'Göz molası: uzağa bak',
    subtitle: '20 saniye 6 metre öteye bak',
    doneTitle: 'Harika, gözlerin dinlendi',
    doneSubtitle: 'Kaldığın yerden devam edebilirsin',
  },
  en: {
    title: 'Eye break: look away',
    subtitle: 'Look 20 feet (6 m) away for 20 s',
    doneTitle: 'Nice, your eyes got a rest',
    doneSubtitle: 'Carry on where you left off',
  },
};

export const BREAK_SECONDS = 20;
export const STEP_MS = 250;
export const DONE_LEAVE_MS = 1600;
const RADIUS = 16;
export const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function mountEyeBreak(env: PageEnv = defaultEnv(), now: () => number = () => Date.now()): void {
  const params = new URLSearchParams(env.search);
  const lang = pageLanguage(params, env.browserLanguage);
  const texts = TEXTS[lang];
  const pill = buildPill(env, 'eye', lang);
  pill.say(texts.title, texts.subtitle);

  const { doc } = env;
  const arc = svg(doc, 'circle', {
    class: 'eye__arc',
    cx: 19,
    cy: 19,
    r: RADIUS,
    'stroke-dasharray': CIRCUMFERENCE.toFixed(3),
    'stroke-dashoffset': '0',
    transform: 'rotate(-90 19 19)',
  });
  pill.mark.append(
    svg(doc, 'svg', { viewBox: '0 0 38 38', width: 38, height: 38, 'aria-hidden': 'true' }, [
      svg(doc, 'circle', { class: 'eye__track', cx: 19, cy: 19, r: RADIUS }),
      arc,
      svg(doc, 'g', { class: 'eye__icon' }, [
        svg(doc, 'path', { class: 'eye__lid', d: 'M11 19 Q19 12 27 19 Q19 26 11 19 Z' }),
        svg(doc, 'circle', { class: 'eye__pupil', cx: 19, cy: 19, r: 2.6 }),
      ]),
    ]),
  );

  const start = now();
  let timer: number | undefined;
  const step = () => {
    const passed = Math.min(BREAK_SECONDS, Math.max(0, (now() - start) / 1000));
    setBadge(pill.badge, String(Math.ceil(BREAK_SECONDS - passed)));
    arc.setAttribute('stroke-dashoffset', ((CIRCUMFERENCE * passed) / BREAK_SECONDS).toFixed(3));
    if (passed < BREAK_SECONDS) return;
    if (timer !== undefined) env.win.clearInterval(timer);
    timer = undefined;
    pill.root.classList.add('done');
    arc.setAttribute('stroke-dashoffset', '0');
    setBadge(pill.badge, '✓');
    pill.say(texts.doneTitle, texts.doneSubtitle);
    env.win.setTimeout(pill.leave, DONE_LEAVE_MS);
  };
  timer = env.win.setInterval(step, STEP_MS);
  step();
}
