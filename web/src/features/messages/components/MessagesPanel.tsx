/**
 * The child's conversation with the parent: the messages by day, their delivery state with a
 * retry link, quick replies and the input (Enter sends, Shift+Enter a new line). Bodies and names
 * from outside are shown as text.
 */
import { useEffect, useRef, useState } from 'react';
import { Alert, Button, Input, Modal, Typography } from 'antd';
import { CheckOutlined, ClockCircleOutlined, ExclamationCircleOutlined, MessageOutlined, RedoOutlined, SendOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import type { LocalMessage } from '@/lib/agentRecords';
import { useMessagesStore } from '../stores/messagesStore';
import './messages.css';

export const QUICK_REPLIES = ['ok', 'coming', 'thanks', 'moreTime'] as const;
export const MAX_MESSAGE = 1000;

function dayLabel(createdAt: string, t: (key: string) => string): string {
  const day = dayjs(createdAt);
  if (day.isSame(dayjs(), 'day')) return t('child.messages.today');
  if (day.isSame(dayjs().subtract(1, 'day'), 'day')) return t('child.messages.yesterday');
  return day.format('D MMMM dddd');
}

function DeliveryState({ message }: { message: LocalMessage }) {
  const { t } = useTranslation();
  const deliverable = useMessagesStore((s) => s.deliverable);
  if (message.error) {
    return (
      <button type="button" className="message-retry" onClick={() => void useMessagesStore.getState().retry(message.clientId).catch(() => toast.error(t('child.messages.sendError')))}>
        <RedoOutlined /> {t(message.error === 'message_rate_limited' ? 'child.messages.rateLimited' : 'child.messages.failed')}
      </button>
    );
  }
  if (message.synced) {
    return (
      <span>
        <CheckOutlined /> {t(message.readAt ? 'child.messages.read' : 'child.messages.sent')}
      </span>
    );
  }
  if (!deliverable) {
    return (
      <span className="message-undeliverable">
        <ExclamationCircleOutlined /> {t('child.messages.notConnected')}
      </span>
    );
  }
  return (
    <span>
      <ClockCircleOutlined /> {t('child.messages.sending')}
    </span>
  );
}

export function MessagesPanel({ zIndex }: { zIndex?: number }) {
  const { t, i18n } = useTranslation();
  const open = useMessagesStore((s) => s.open);
  const messages = useMessagesStore((s) => s.messages);
  const deliverable = useMessagesStore((s) => s.deliverable);
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const listEnd = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    if (!open) return;
    void useMessagesStore.getState().markRead();
    listEnd.current?.scrollIntoView({ block: 'end' });
  }, [open, messages.length]);

  const send = async (body: string) => {
    const trimmed = body.trim();
    if (!trimmed || sending) return;
    setSending(true);
    try {
      await useMessagesStore.getState().send(trimmed);
      setText('');
    } catch (error) {
      console.error('Failed to send message:', error);
      toast.error(t('child.messages.sendError'));
    } finally {
      setSending(false);
    }
  };

  let lastDay = '';
  return (
    <Modal
      open={open}
      centered
      width={520}
      zIndex={zIndex}
      footer={null}
      destroyOnHidden
      title={
        <span>
          <MessageOutlined /> {t('child.messages.title')}
        </span>
      }
      onCancel={() => useMessagesStore.getState().setOpen(false)}
    >
      {!deliverable && <Alert type="warning" showIcon message={t('child.messages.unpaired')} data-testid="messages-unpaired" style={{ marginBottom: 8 }} />}
      <div className="message-list" data-testid="message-list">
        {messages.length === 0 ? (
          <div className="message-empty">
            <MessageOutlined style={{ fontSize: 32 }} />
            <Typography.Paragraph type="secondary">{t('child.messages.empty')}</Typography.Paragraph>
          </div>
        ) : (
          messages.map((message) => {
            const day = dayjs(message.createdAt).format('YYYY-MM-DD');
            const showDay = day !== lastDay;
            lastDay = day;
            const mine = message.sender === 'child';
            return (
              <div key={message.clientId}>
                {showDay && <div className="message-day">{dayLabel(message.createdAt, t)}</div>}
                <div className={mine ? 'message-row message-row--mine' : 'message-row'}>
                  <div className={mine ? 'message-bubble message-bubble--mine' : 'message-bubble'} data-testid="message-bubble">
                    {!mine && message.parentName && <div className="message-name">{message.parentName}</div>}
                    <div className="message-body">{message.body}</div>
                    <div className="message-meta">
                      {dayjs(message.createdAt).locale(i18n.language).format('HH:mm')}
                      {mine && (
                        <>
                          {' · '}
                          <DeliveryState message={message} />
                        </>
                      )}
                    </div>
                  </div>
                </div>
              </div>
            );
          })
        )}
        <div ref={listEnd} />
      </div>
      <div className="message-quick">
        {QUICK_REPLIES.map((key) => (
          <Button key={key} shape="round" size="small" onClick={() => void send(t(`child.messages.quick.${key}`))}>
            {t(`child.messages.quick.${key}`)}
          </Button>
        ))}
      </div>
      <div className="message-input">
        <Input.TextArea
          data-testid="message-input"
          autoFocus
          autoSize={{ minRows: 1, maxRows: 4 }}
          maxLength={MAX_MESSAGE}
          value={text}
          placeholder={t('child.messages.placeholder')}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && !event.shiftKey) {
              event.preventDefault();
              void send(text);
            }
          }}
        />
        <Button
          type="primary"
          icon={<SendOutlined />}
          aria-label={t('child.messages.send')}
          loading={sending}
          disabled={text.trim() === ''}
          onClick={() => void send(text)}
        />
      </div>
    </Modal>
  );
}
