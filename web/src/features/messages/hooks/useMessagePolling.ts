/**
 * Keeps the active profile's conversation current. Polls at set-up and on "cloud-changed" naming
 * "messages", which the agent's scheduler sends on every ring of the live connection and, while it
 * is down, every minute; tells the child about new parent messages with an overlay notice unless
 * the open panel is in front of them.
 */
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { listen } from '@/lib/bridge';
import type { IncomingMessage } from '@/lib/agentRecords';
import { useMessagesStore } from '../stores/messagesStore';
import { notifyOverlay } from '../api/overlayNotice';

function noticeFor(incoming: IncomingMessage[], t: (key: string, options?: Record<string, unknown>) => string) {
  const last = incoming[incoming.length - 1];
  const title = last.parentName
    ? t('child.messages.toastTitle', { name: last.parentName })
    : t('child.messages.toastTitleDefault');
  const body = incoming.length > 1 ? t('child.messages.toastMany', { count: incoming.length }) : last.body;
  return { title, body };
}

export function useMessagePolling(profileId: string | null, liveConnected: boolean): void {
  const open = useMessagesStore((s) => s.open);
  const { t, i18n } = useTranslation();
  const language = i18n.language;

  // One flag for the poller's whole life: a set-up that replaces the previous one must not start a
  // pass while the old one is still running.
  const inFlight = useRef(false);
  const shownProfile = useRef(profileId);
  useEffect(() => {
    if (shownProfile.current === profileId) return;
    shownProfile.current = profileId;
    useMessagesStore.getState().reset();
  }, [profileId]);

  useEffect(() => {
    if (!profileId) return;
    let alive = true;
    const store = () => useMessagesStore.getState();

    const pass = async () => {
      if (inFlight.current) return;
      inFlight.current = true;
      try {
        const incoming = await store().poll();
        if (!alive) return;
        if (store().open) await store().markRead();
        if (!alive) return;
        const inView = store().open && document.hasFocus();
        if (incoming.length > 0 && !inView) {
          const { title, body } = noticeFor(incoming, t);
          await notifyOverlay(title, body, language);
        }
      } finally {
        inFlight.current = false;
      }
    };

    const unlisten = listen('cloud-changed', (payload) => {
      if (Array.isArray(payload?.domains) && payload.domains.includes('messages')) void pass();
    });
    void store().load();
    void pass();

    return () => {
      alive = false;
      unlisten();
    };
  }, [profileId, open, liveConnected, language, t]);
}
