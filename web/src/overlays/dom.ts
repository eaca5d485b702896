/** Small DOM helpers for the overlay pages: every text goes in as text, never as markup. */

const SVG_NS = 'http://www.w3.org/2000/svg';

export function el<K extends keyof HTMLElementTagNameMap>(
  doc: Document,
  tag: K,
  className?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function svg(doc: Document, tag: string, attrs: Record<string, string | number>, children: Element[] = []): SVGElement {
  const node = doc.createElementNS(SVG_NS, tag) as SVGElement;
  for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, String(value));
  for (const child of children) node.appendChild(child);
  return node;
}

/**
 * Language of the idle, eye-break and toast pages: the `lang` parameter, else the browser's
 * language, else Turkish; English when that starts with "en". Only an absent parameter falls
 * back: the agent sends an empty one as it got it, and that is not English.
 */
export function pageLanguage(params: URLSearchParams, browserLanguage: string | undefined): 'tr' | 'en' {
  const chosen = params.get('lang') ?? (browserLanguage || 'tr');
  return chosen.toLowerCase().startsWith('en') ? 'en' : 'tr';
}

export interface PageEnv {
  doc: Document;
  win: Window;
  search: string;
  browserLanguage?: string;
}

export function defaultEnv(): PageEnv {
  return { doc: document, win: window, search: window.location.search, browserLanguage: navigator.language };
}
