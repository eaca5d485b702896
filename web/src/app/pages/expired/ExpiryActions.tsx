import { TimeRequestWidget } from '@/features/requests/components/TimeRequestWidget';
import { MessagesButton } from '@/features/messages/components/MessagesButton';
import { ExpiryActionButtons } from '@/features/timer/components/ExpiryActionButtons';

/** What the child can still do on the expiry screen: ask for time, write, and (if allowed) shut down or log out. */
export function ExpiryActions({ layer, showActionButtons }: { layer: number; showActionButtons: boolean }) {
  return (
    <div className="fullscreen-actions">
      <TimeRequestWidget layout="card" zIndex={layer} />
      <MessagesButton variant="overlay" zIndex={layer} />
      {showActionButtons && <ExpiryActionButtons />}
    </div>
  );
}
