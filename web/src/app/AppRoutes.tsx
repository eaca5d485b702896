/**
 * Every path but "/": the page table with its guards, plus the shell's page-wide duties (message
 * polling, screen-lock polling, the forced lock and expiry screens, the timer driver, the agent's
 * events and the close/quit PIN prompt).
 */
import type { ReactNode } from 'react';
import { Navigate, Outlet, Route } from 'react-router';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { useMessagePolling } from '@/features/messages/hooks/useMessagePolling';
import { useAgentEvents } from './useAgentEvents';
import { useForcedScreens, useScreenLockPolling, useTimerDriver } from './useGuards';
import { QuitPinDialog } from './quit/QuitPinDialog';
import { AppLayout } from './layout/AppLayout';
import { NotBuiltYet } from './components/NotBuiltYet';

export function AppRoutes() {
  const profileId = useAuthStore((s) => s.activeProfile?.id ?? null);
  const liveConnected = useCloudStore((s) => s.liveConnected);
  useMessagePolling(profileId, liveConnected);
  useScreenLockPolling(profileId);
  useForcedScreens();
  useTimerDriver();
  useAgentEvents();
  return (
    <>
      <Outlet />
      <QuitPinDialog />
    </>
  );
}

function RequireProfile({ children }: { children: ReactNode }) {
  const hasProfile = useAuthStore((s) => s.activeProfile !== null);
  return hasProfile ? children : <Navigate to="/profiles" replace />;
}

function RequireParentMode({ children }: { children: ReactNode }) {
  const parentMode = useAuthStore((s) => s.isParentMode);
  return parentMode ? children : <Navigate to="/pin-entry" replace />;
}

export const PARENT_PATHS = [
  '/parent',
  '/parent/settings',
  '/parent/statistics',
  '/parent/cloud',
  '/parent/activity',
  '/parent/feedback',
] as const;

const OPEN_PATHS = ['/onboarding', '/pin-setup', '/profiles', '/time-expired', '/locked', '/pin-entry', '/pin-recovery'] as const;

/** The route table below the shell; pages not built yet show a placeholder. */
export function appRouteElements() {
  return (
    <Route element={<AppRoutes />}>
      {OPEN_PATHS.map((path) => (
        <Route key={path} path={path} element={<NotBuiltYet />} />
      ))}
      <Route
        path="/child"
        element={
          <RequireProfile>
            <AppLayout mode="child">
              <NotBuiltYet />
            </AppLayout>
          </RequireProfile>
        }
      />
      {PARENT_PATHS.map((path) => (
        <Route
          key={path}
          path={path}
          element={
            <RequireParentMode>
              <AppLayout mode="parent">
                <NotBuiltYet />
              </AppLayout>
            </RequireParentMode>
          }
        />
      ))}
      <Route path="*" element={<Navigate to="/child" replace />} />
    </Route>
  );
}
