/**
 * The frame and headings the PIN set-up and recovery share: three numbered steps on a glass card,
 * each step under an icon tile and a title.
 */
import type { ReactNode } from 'react';
import { Steps, Typography } from 'antd';
import { HCard } from '@/components/HCard';
import '@/styles/page.css';

export function PinStepsFrame({ step, top, children }: { step: number; top?: ReactNode; children: ReactNode }) {
  return (
    <div className="page-backdrop">
      <div className="page-column">
        {top}
        <Steps current={step} items={[{}, {}, {}]} style={{ marginBottom: 24 }} />
        <HCard look="glass">{children}</HCard>
      </div>
    </div>
  );
}

/** The icon tile, title and optional description a step opens with; the caller centres it. */
export function StepHeading({ icon, title, description }: { icon: ReactNode; title: string; description?: string }) {
  return (
    <>
      <div className="page-icon-tile">{icon}</div>
      <Typography.Title level={4}>{title}</Typography.Title>
      {description !== undefined && <Typography.Paragraph type="secondary">{description}</Typography.Paragraph>}
    </>
  );
}

export function PinError({ error }: { error: string | null }) {
  return error ? <div className="pin-error" role="alert">{error}</div> : null;
}
