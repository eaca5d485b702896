/**
 * The frame, headings and checks the PIN setup and recovery pages share: three numbered steps on a
 * glass card, each step under an icon tile and a title, and the same rules for a chosen PIN.
 */
import type { ReactNode } from 'react';
import { Steps, Typography } from 'antd';
import { HCard } from '@/components/HCard';
import './pages.css';

export const PIN_LENGTH = 6;

/** The message key for what is wrong with an entered PIN (or with its confirmation of `chosen`), or null. */
export function pinProblem(entered: string, chosen?: string): 'pin.setup.mustBe6Digits' | 'pin.setup.mismatch' | null {
  if (entered.length !== PIN_LENGTH) return 'pin.setup.mustBe6Digits';
  if (chosen !== undefined && entered !== chosen) return 'pin.setup.mismatch';
  return null;
}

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
