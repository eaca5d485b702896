/** The update notice: a new version downloading and installing, or just installed. */
import { defaultEnv, el, svg, type PageEnv } from './dom';
import { buildPill } from './pill';

const TEXTS = {
  tr: {
    updatingTitle: 'Holvanta güncelleniyor',
    downloading: 'Yeni sürüm indiriliyor',
    installing: 'Kuruluyor, birazdan yeniden açılacak',
    updatedTitle: 'Holvanta güncellendi',
    updated: (version: string) => `Sürüm ${version} çalışıyor`,
  },
  en: {
    updatingTitle: 'Updating Holvanta',
    downloading: 'Downloading the new version',
    installing: 'Installing, it will reopen in a moment',
    updatedTitle: 'Holvanta was updated',
    updated: (version: string) => `Now running version ${version}`,
  },
};

/** Width of the progress bar in percent for a downloaded fraction. */
export function progressWidth(part: unknown): number {
  const value = typeof part === 'number' ? part : Number(part);
  if (!Number.isFinite(value)) return 4;
  return Math.min(100, Math.max(4, Math.round(value * 100)));
}

type Hooks = { __progress?: (part: number) => void; __installing?: () => void; __out?: () => void };

export function mountUpdateIndicator(env: PageEnv = defaultEnv()): void {
  const params = new URLSearchParams(env.search);
  // Only an exact "en" switches this page to English.
  const lang = params.get('lang') === 'en' ? 'en' : 'tr';
  const texts = TEXTS[lang];
  const updated = params.get('state') === 'updated';
  const version = params.get('version') ?? '';
  const pill = buildPill(env, 'update', lang);
  pill.root.setAttribute('role', 'status');
  pill.badge.hidden = true;

  const { doc } = env;
  if (updated) {
    pill.root.classList.add('updated');
    pill.say(texts.updatedTitle, texts.updated(version));
    pill.mark.append(
      svg(doc, 'svg', { viewBox: '0 0 34 34', width: 34, height: 34, 'aria-hidden': 'true' }, [
        svg(doc, 'circle', { class: 'update__ring', cx: 17, cy: 17, r: 15 }),
        svg(doc, 'path', { class: 'update__check', d: 'M11 17.5 L15.5 22 L23.5 13' }),
      ]),
    );
  } else {
    pill.say(texts.updatingTitle, texts.downloading);
    pill.mark.append(
      svg(doc, 'svg', { viewBox: '0 0 34 34', width: 34, height: 34, 'aria-hidden': 'true' }, [
        svg(doc, 'circle', { class: 'update__ring', cx: 17, cy: 17, r: 15 }),
        svg(doc, 'path', { class: 'update__arrow', d: 'M17 10 V22 M12 17.5 L17 22.5 L22 17.5' }),
      ]),
    );
  }

  const track = el(doc, 'div', 'update__track');
  const bar = el(doc, 'div', 'update__bar');
  bar.style.width = '4%';
  track.appendChild(bar);
  if (!updated) pill.column.appendChild(track);

  const hooks = env.win as Window & Hooks;
  hooks.__progress = (part: number) => {
    bar.style.width = `${progressWidth(part)}%`;
  };
  hooks.__installing = () => {
    pill.subtitle.textContent = texts.installing;
    track.classList.add('busy');
  };
  hooks.__out = () => pill.leave();
}
