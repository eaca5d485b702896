/**
 * "/parent/activity": the application in front right now, the activity records waiting for upload,
 * and the installed applications, each of which the parent can close at once. The agent watches,
 * lists and kills; the page asks and shows.
 */
import { useEffect, useState } from 'react';
import { Typography } from 'antd';
import { AppstoreOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { listen } from '@/lib/bridge';
import { toast } from '@/lib/toast';
import type { ForegroundApp } from '@/lib/agentRecords';
import { activityApi } from '@/features/activity/api/activityApi';
import { AccessibilityNotice } from '@/features/activity/components/AccessibilityNotice';
import { CurrentAppCard } from '@/features/activity/components/CurrentAppCard';
import { appName } from '@/features/activity/installedApps';
import { InstalledAppsCard } from '@/features/activity/components/InstalledAppsCard';
import { PageHeading } from './PageHeading';
import './parent.css';

const PENDING_POLL_MS = 10_000;

export function ActivityPage() {
  const { t } = useTranslation();
  const [current, setCurrent] = useState<ForegroundApp | null>(null);
  const [pendingCount, setPendingCount] = useState(0);

  useEffect(() => {
    let alive = true;
    const readPending = () => {
      activityApi
        .getPendingActivityCount()
        .then((count) => alive && setPendingCount(typeof count === 'number' ? count : 0))
        .catch(() => undefined);
    };
    activityApi
      .getForegroundApp()
      .then((app) => alive && setCurrent(app ?? null))
      .catch(() => undefined);
    readPending();
    const unlisten = listen('foreground-app-changed', (app) => setCurrent(app ?? null));
    const timer = window.setInterval(readPending, PENDING_POLL_MS);
    return () => {
      alive = false;
      unlisten();
      window.clearInterval(timer);
    };
  }, []);

  const kill = async (appId: string, name: string | null | undefined) => {
    try {
      const reply = await activityApi.killApp(appId);
      const shown = appName(name, appId);
      if ((reply?.killed_pids ?? []).length > 0) toast.success(t('parent.activity.killed', { name: shown }));
      else if ((reply?.matched_but_failed ?? []).length > 0) toast.warning(t('parent.activity.killFailed'));
      else toast.info(t('parent.activity.notRunning', { name: shown }));
    } catch (error) {
      console.error('Failed to close the application:', error);
      toast.error(t('errors.generic'));
    }
  };

  return (
    <div className="parent-page">
      <PageHeading title={t('parent.activity.title')} icon={<AppstoreOutlined style={{ color: '#F26C2A', fontSize: 28 }} />} />
      <AccessibilityNotice />
      <Typography.Text type="secondary">{t('parent.activity.pageDesc')}</Typography.Text>
      <CurrentAppCard current={current} pendingCount={pendingCount} onKill={(id, name) => void kill(id, name)} />
      <InstalledAppsCard onKill={(id, name) => void kill(id, name)} />
    </div>
  );
}
