import { Badge, Button } from 'antd';
import { MessageOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { useMessagesStore } from '../stores/messagesStore';
import { MessagesPanel } from './MessagesPanel';

/** Opens the message panel; the badge counts unread parent messages. */
export function MessagesButton({ variant, zIndex }: { variant: 'dashboard' | 'overlay'; zIndex?: number }) {
  const { t } = useTranslation();
  const unread = useMessagesStore((s) => s.unread);
  return (
    <>
      <Badge count={unread} color="#F26C2A">
        <Button size="large" icon={<MessageOutlined />} onClick={() => useMessagesStore.getState().setOpen(true)}>
          {t(variant === 'dashboard' ? 'child.messages.button' : 'child.messages.writeToParent')}
        </Button>
      </Badge>
      <MessagesPanel zIndex={zIndex} />
    </>
  );
}
