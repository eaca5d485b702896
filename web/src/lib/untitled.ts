/**
 * The window's toolkit shows an element's title attribute as a black tooltip of its own, beside the
 * page's tooltips. The UI kit gives a select's or a segmented control's options their label as a
 * title unless they carry one: these carry an empty one, which shows nothing. (A form field's label
 * given as an element rather than a text gets none either.)
 */
export function untitled<T extends object>(options: readonly T[]): Array<T & { title: string }> {
  return options.map((option) => ({ ...option, title: '' }));
}
