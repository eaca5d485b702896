import { TickText } from '@/components/TickText';
import { clockOf, countdownColour, percentLeft } from '../duration';

const SIZES = { small: 24, medium: 40, large: 72 } as const;

const two = (n: number) => String(n).padStart(2, '0');

/** The time left as hh:mm:ss (or mm:ss), coloured by the share left, with an optional bar. */
export function CountdownDisplay({
  remainingMinutes,
  totalMinutes,
  size = 'large',
  showProgress = false,
}: {
  remainingMinutes: number;
  totalMinutes: number;
  size?: keyof typeof SIZES;
  showProgress?: boolean;
}) {
  const { hours, minutes, seconds } = clockOf(remainingMinutes);
  const percent = percentLeft(remainingMinutes, totalMinutes);
  const colour = countdownColour(percent);
  const numbers = hours > 0 ? [hours, minutes, seconds] : [minutes, seconds];
  return (
    <div>
      <div
        data-testid="countdown"
        style={{
          color: colour,
          fontFamily: "'JetBrains Mono', monospace",
          fontVariantNumeric: 'tabular-nums',
          fontWeight: 500,
          fontSize: SIZES[size],
          lineHeight: 1.1,
        }}
      >
        {numbers.map((n, index) => (
          <span key={index}>
            {index > 0 && <span style={{ opacity: 0.6 }}>:</span>}
            <TickText text={two(n)} />
          </span>
        ))}
      </div>
      {showProgress && (
        // A plain bar: it moves once a second, and a transition would draw frames in between.
        <div
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(percent)}
          style={{ maxWidth: 448, height: 8, margin: '8px auto 0', borderRadius: 100, background: '#EFE6DB', overflow: 'hidden' }}
        >
          <div style={{ width: `${percent}%`, height: '100%', borderRadius: 100, backgroundColor: colour }} />
        </div>
      )}
    </div>
  );
}
