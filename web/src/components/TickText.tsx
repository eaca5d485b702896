import { Fragment } from 'react';

/**
 * Text that changes as the clock runs. React changes a text in place (the text node's data), and
 * WebKit answers every such edit by running its display link for about a second in both of its
 * processes, a few dozen wake-ups for one new digit; a new text node in the old one's place costs
 * only the repaint.
 */
export function TickText({ text }: { text: string }) {
  return <Fragment key={text}>{text}</Fragment>;
}
