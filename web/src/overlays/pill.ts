/** The dark pill shared by the idle, eye-break and update pages. */
import { el, type PageEnv } from './dom';

export interface Pill {
  root: HTMLElement;
  mark: HTMLElement;
  title: HTMLElement;
  subtitle: HTMLElement;
  badge: HTMLElement;
  column: HTMLElement;
  /** Shows the two lines of text. */
  say(title: string, subtitle: string): void;
  leave(): void;
}

export function buildPill(env: PageEnv, kind: string, lang: string): Pill {
  const { doc } = env;
  doc.documentElement.lang = lang;
  doc.title = 'Holvanta';
  const root = el(doc, 'div', `pill pill--${kind}`);
  const mark = el(doc, 'div', 'pill__mark');
  const column = el(doc, 'div', 'pill__text');
  const title = el(doc, 'div', 'pill__title');
  const subtitle = el(doc, 'div', 'pill__subtitle');
  const badge = el(doc, 'div', 'pill__badge');
  column.append(title, subtitle);
  root.append(mark, column, badge);
  doc.body.appendChild(root);
  return {
    root,
    mark,
    title,
    subtitle,
    badge,
    column,
    say: (line: string, second: string) => {
      title.textContent = line;
      subtitle.textContent = second;
    },
    leave: () => root.classList.add('out'),
  };
}

/** Sets the badge's text; an empty badge is hidden. */
export function setBadge(badge: HTMLElement, text: string): void {
  badge.textContent = text;
  badge.hidden = text === '';
}
