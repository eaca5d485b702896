/**
 * The child's way to ask for more time: the ask button, the open request (edit or withdraw) and
 * the cool-down after a refusal or a withdrawal. "button" layout on the child home, "card" layout
 * on the full-screen expiry and lock pages.
 */
import { useEffect, useState } from 'react';
import { Button, Modal, Popconfirm, Tooltip, Typography } from 'antd';
import { ClockCircleOutlined, HourglassOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import relativeTime from 'dayjs/plugin/relativeTime';
import { useTranslation } from 'react-i18next';
import { TickText } from '@/components/TickText';
import { toast } from '@/lib/toast';
import type { ChildRequest } from '@/lib/agentRecords';
import { mapRequestError, requestsApi } from '../api/requestsApi';
import { cooldownLeftMs, formatCooldown, useTimeRequestState } from '../hooks/useTimeRequestState';
import { TimeRequestForm } from './TimeRequestForm';
import './requests.css';

dayjs.extend(relativeTime);

export interface TimeRequestWidgetProps {
  layout: 'button' | 'card';
  zIndex?: number;
  onApproved?(minutes: number): void;
}

function PendingView({ request, dark, onEdit, onWithdraw, zIndex }: { request: ChildRequest; dark: boolean; onEdit(): void; onWithdraw(): Promise<void>; zIndex?: number }) {
  const { t, i18n } = useTranslation();
  const text = dark ? { color: '#fff' } : undefined;
  return (
    <div data-testid="request-pending">
      <HourglassOutlined style={{ fontSize: 28, color: dark ? '#fff' : '#F26C2A' }} />
      <Typography.Paragraph strong style={{ ...text, marginTop: 8 }}>
        {t('child.request.pendingTitle')}
      </Typography.Paragraph>
      <Typography.Paragraph style={text}>{t('child.request.pendingSummary', { count: request.requestedMinutes })}</Typography.Paragraph>
      {request.reason && (
        <Typography.Paragraph italic style={text}>
          “{request.reason}”
        </Typography.Paragraph>
      )}
      <Typography.Paragraph type={dark ? undefined : 'secondary'} style={{ ...text, fontSize: 12 }}>
        {t('child.request.sentAgo', { time: dayjs(request.createdAt).locale(i18n.language).fromNow() })}
      </Typography.Paragraph>
      <div style={{ display: 'flex', gap: 8, justifyContent: 'center' }}>
        <Button onClick={onEdit}>{t('child.request.edit')}</Button>
        <Popconfirm
          title={t('child.request.withdrawTitle')}
          description={t('child.request.withdrawConfirm')}
          okText={t('child.request.withdraw')}
          cancelText={t('common.cancel')}
          okButtonProps={{ danger: true }}
          zIndex={zIndex}
          onConfirm={onWithdraw}
        >
          <Button danger>{t('child.request.withdraw')}</Button>
        </Popconfirm>
      </div>
    </div>
  );
}

export function TimeRequestWidget({ layout, zIndex, onApproved }: TimeRequestWidgetProps) {
  const { t } = useTranslation();
  const { state, loaded, refresh } = useTimeRequestState(onApproved);
  const [formOpen, setFormOpen] = useState(false);
  const [formKey, setFormKey] = useState(0);
  const [editing, setEditing] = useState<ChildRequest | null>(null);
  // The pending dialog belongs to the request it was opened for: once that one is answered, the
  // next request does not bring the dialog back by itself.
  const [pendingFor, setPendingFor] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const dialogLayer = zIndex === undefined ? undefined : zIndex + 1;

  useEffect(() => {
    if (!state.cooldownUntil) return;
    const first = setTimeout(() => setNow(Date.now()), 0);
    const interval = setInterval(() => setNow(Date.now()), 1000);
    return () => {
      clearTimeout(first);
      clearInterval(interval);
    };
  }, [state.cooldownUntil]);

  const open = state.openRequest;
  const cooldown = cooldownLeftMs(state, now);
  const inCooldown = !open && cooldown > 0;

  const openForm = (request: ChildRequest | null) => {
    setEditing(request);
    setFormKey((key) => key + 1);
    setFormOpen(true);
  };

  const withdraw = async () => {
    if (!open) return;
    setError(null);
    try {
      await requestsApi.cancel(open.id);
      setPendingFor(null);
    } catch (failure) {
      const text = t(mapRequestError(failure));
      if (layout === 'card') setError(text);
      else toast.warning(text);
    } finally {
      await refresh();
    }
  };

  const form = (
    <TimeRequestForm
      key={formKey}
      open={formOpen}
      editing={editing}
      zIndex={dialogLayer}
      onClose={() => setFormOpen(false)}
      onSent={(isNew) => layout === 'button' && isNew && toast.success(t('child.request.sent'))}
      onAnswered={() => void refresh()}
    />
  );

  if (!loaded) return null;

  const cooldownHeadline = t(state.lastClosed?.status === 'cancelled' ? 'child.request.withdrawn' : 'child.request.rejected');
  const cooldownText = <TickText text={t('child.request.askAgainIn', { time: formatCooldown(cooldown) })} />;

  if (layout === 'card') {
    return (
      <div className="request-card" data-testid="request-widget">
        {open ? (
          <div className="request-card__panel">
            <PendingView request={open} dark onEdit={() => openForm(open)} onWithdraw={withdraw} zIndex={dialogLayer} />
          </div>
        ) : inCooldown ? (
          <div className="request-card__panel">
            <Typography.Paragraph strong style={{ color: '#fff' }}>
              {cooldownHeadline}
            </Typography.Paragraph>
            <Typography.Paragraph style={{ color: '#fff' }}>{cooldownText}</Typography.Paragraph>
          </div>
        ) : (
          <Button size="large" icon={<ClockCircleOutlined />} onClick={() => openForm(null)}>
            {t('child.request.askButton')}
          </Button>
        )}
        {error && (
          <Typography.Paragraph style={{ color: '#fff', marginTop: 8 }} role="alert">
            {error}
          </Typography.Paragraph>
        )}
        {form}
      </div>
    );
  }

  return (
    <>
      {open ? (
        <Button size="large" icon={<HourglassOutlined />} onClick={() => setPendingFor(open.id)}>
          {t('child.request.waitingShort')}
        </Button>
      ) : inCooldown ? (
        // The page's own tooltip: a disabled button's title would show the toolkit's beside it.
        <Tooltip title={cooldownHeadline}>
          <span>
            <Button size="large" disabled>
              {cooldownText}
            </Button>
          </span>
        </Tooltip>
      ) : (
        <Button size="large" icon={<ClockCircleOutlined />} onClick={() => openForm(null)}>
          {t('child.dashboard.askParent')}
        </Button>
      )}
      <Modal open={open !== null && pendingFor === open.id} centered footer={null} zIndex={dialogLayer} onCancel={() => setPendingFor(null)}>
        {open && (
          <div style={{ textAlign: 'center' }}>
            <PendingView request={open} dark={false} onEdit={() => { setPendingFor(null); openForm(open); }} onWithdraw={withdraw} zIndex={dialogLayer} />
          </div>
        )}
      </Modal>
      {form}
    </>
  );
}
