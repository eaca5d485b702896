import { Button } from 'antd';
import { PauseCircleOutlined, PlayCircleOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { TimeRequestWidget } from '@/features/requests/components/TimeRequestWidget';
import { MessagesButton } from '@/features/messages/components/MessagesButton';

/** The start/pause button, the way to ask for more time and the way to write to the parent. */
export function ChildActions({ isRunning, onToggle }: { isRunning: boolean; onToggle(): void }) {
  const { t } = useTranslation();
  const canToggle = useTimerStore((s) => {
    const left = s.dailyState?.remainingMinutes;
    return typeof left === 'number' && Number.isFinite(left) && left > 0;
  });
  return (
    <div className="child-actions">
      <Button
        type={isRunning ? 'default' : 'primary'}
        size="large"
        icon={isRunning ? <PauseCircleOutlined /> : <PlayCircleOutlined />}
        disabled={!canToggle}
        onClick={onToggle}
        data-testid="timer-toggle"
      >
        {t(isRunning ? 'child.dashboard.pause' : 'child.dashboard.start')}
      </Button>
      <TimeRequestWidget layout="button" onApproved={(minutes) => toast.success(t('child.request.approved', { count: minutes }))} />
      <MessagesButton variant="dashboard" />
    </div>
  );
}
