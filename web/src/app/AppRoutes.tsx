/**
 * Every path but "/": the page table with its guards, plus the shell's page-wide duties (message
 * polling, screen-lock polling, the forced lock and expiry screens, the timer driver, the agent's
 * events and the close/quit PIN prompt).
 */
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import { Navigate, Outlet, Route } from 'react-router';
import { PARENT_PATHS, paths, type AppPath, type ParentPath } from '@/config/paths';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { useMessagePolling } from '@/features/messages/hooks/useMessagePolling';
import { useAgentEvents } from './useAgentEvents';
import { useTrayParentPanel } from './useTrayParentPanel';
import { useForcedScreens, useScreenLockPolling, useTimerDriver } from './useGuards';
import { QuitPinDialog } from './quit/QuitPinDialog';
import { AppLayout } from './layout/AppLayout';
import { ProfilesPage } from './pages/ProfilesPage';
import { ChildHomePage } from './pages/ChildHomePage';
import { TimeExpiredPage } from './pages/TimeExpiredPage';
import { LockedPage } from './pages/LockedPage';
import { PinEntryPage } from './pages/PinEntryPage';

// Pages a child's day never shows load when first opened: the child's home starts with less to
// parse and keep.
function onDemand<K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K) {
  return lazy(() => load().then((m) => ({ default: m[name] })));
}
const OnboardingPage = onDemand(() => import('./pages/OnboardingPage'), 'OnboardingPage');
const PinSetupPage = onDemand(() => import('./pages/PinSetupPage'), 'PinSetupPage');
const PinRecoveryPage = onDemand(() => import('./pages/PinRecoveryPage'), 'PinRecoveryPage');
const FeedbackPage = onDemand(() => import('./pages/parent/FeedbackPage'), 'FeedbackPage');
const CloudPage = onDemand(() => import('./pages/parent/CloudPage'), 'CloudPage');
const ActivityPage = onDemand(() => import('./pages/parent/ActivityPage'), 'ActivityPage');
const StatisticsPage = onDemand(() => import('./pages/parent/StatisticsPage'), 'StatisticsPage');
const ParentDashboardPage = onDemand(() => import('./pages/parent/ParentDashboardPage'), 'ParentDashboardPage');
const ParentSettingsPage = onDemand(() => import('./pages/parent/ParentSettingsPage'), 'ParentSettingsPage');

export function AppRoutes() {
  const profileId = useAuthStore((s) => s.activeProfile?.id ?? null);
  const liveConnected = useCloudStore((s) => s.liveConnected);
  useMessagePolling(profileId, liveConnected);
  useScreenLockPolling(profileId);
  useForcedScreens();
  useTimerDriver();
  useAgentEvents();
  useTrayParentPanel();
  return (
    <>
      <Suspense fallback={null}>
        <Outlet />
      </Suspense>
      <QuitPinDialog />
    </>
  );
}

function RequireProfile({ children }: { children: ReactNode }) {
  const hasProfile = useAuthStore((s) => s.activeProfile !== null);
  return hasProfile ? children : <Navigate to={paths.profiles} replace />;
}

function RequireParentMode({ children }: { children: ReactNode }) {
  const parentMode = useAuthStore((s) => s.isParentMode);
  return parentMode ? children : <Navigate to={paths.pinEntry} replace />;
}

const PARENT_PAGES: Record<ParentPath, ComponentType> = {
  [paths.parent.feedback]: FeedbackPage,
  [paths.parent.cloud]: CloudPage,
  [paths.parent.activity]: ActivityPage,
  [paths.parent.statistics]: StatisticsPage,
  [paths.parent.dashboard]: ParentDashboardPage,
  [paths.parent.settings]: ParentSettingsPage,
};

/** The pages open without a guard. */
const OPEN_PAGES: Array<[AppPath, ComponentType]> = [
  [paths.onboarding, OnboardingPage],
  [paths.pinSetup, PinSetupPage],
  [paths.profiles, ProfilesPage],
  [paths.timeExpired, TimeExpiredPage],
  [paths.locked, LockedPage],
  [paths.pinEntry, PinEntryPage],
  [paths.pinRecovery, PinRecoveryPage],
];

/** The route table below the shell. */
export function appRouteElements() {
  return (
    <Route element={<AppRoutes />}>
      {OPEN_PAGES.map(([path, Page]) => (
        <Route key={path} path={path} element={<Page />} />
      ))}
      <Route
        path={paths.child}
        element={
          <RequireProfile>
            <AppLayout mode="child">
              <ChildHomePage />
            </AppLayout>
          </RequireProfile>
        }
      />
      {PARENT_PATHS.map((path) => {
        const Page = PARENT_PAGES[path];
        return (
          <Route
            key={path}
            path={path}
            element={
              <RequireParentMode>
                <AppLayout mode="parent">
                  {/* The parent's header and menu stay while a page opened the first time loads. */}
                  <Suspense fallback={null}>
                    <Page />
                  </Suspense>
                </AppLayout>
              </RequireParentMode>
            }
          />
        );
      })}
      <Route path="*" element={<Navigate to={paths.child} replace />} />
    </Route>
  );
}
