import { Card, type CardProps } from 'antd';
import type { CSSProperties } from 'react';
import { colors } from '@/styles/colors';

export type CardLook = 'plain' | 'glass' | 'gradient';

interface HCardProps extends CardProps {
  look?: CardLook;
  /** Gradient colours, top to bottom (gradient look only). */
  gradient?: [string, string];
}

/** A card in one of the three looks of the interface. */
export function HCard({ look = 'plain', gradient, style, ...rest }: HCardProps) {
  const lookStyle: CSSProperties =
    look === 'glass'
      ? { background: 'rgba(250, 246, 241, 0.92)', border: `1px solid ${colors.border}` }
      : look === 'gradient'
        ? { background: `linear-gradient(180deg, ${(gradient ?? [colors.primaryBg, colors.page]).join(', ')})` }
        : {};
  return <Card style={{ ...lookStyle, ...style }} {...rest} />;
}
