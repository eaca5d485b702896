/**
 * Start-up: loads what every page needs, logs a profile in automatically when the settings say
 * so, reports `frontend_ready` once per page load (not on a return to child mode), and then shows
 * the routes (or the settings error page when the settings could not be read).
 */
import { useEffect, useRef, useState } from 'react';
import { Navigate, Route, Routes } from 'react-router';
import { paths } from '@/config/paths';
import { applyLanguage } from '@/i18n';
import { recordFunnelEvent } from '@/features/usage/api/funnel';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { timerApi } from '@/features/timer/api/timerApi';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { useMessagesStore } from '@/features/messages/stores/messagesStore';
import { windowApi } from '@/features/window/api/windowApi';
import { loginProfile } from './flows/login';
import { BootSpinner, SettingsErrorPage } from './components/BootScreens';
import { ErrorScreen } from './components/ErrorScreen';
import { appRouteElements } from './AppRoutes';
import { takeChildModeReturn } from './layout/childModeReturn';

function autoLoginProfileId(): string | null {
  const { autoLoginMode, lastActiveProfileId, autoLoginProfileId: specific } = useSettingsStore.getState().settings;
  if (autoLoginMode === 'last_active') return lastActiveProfileId ?? null;
  if (autoLoginMode === 'specific') return specific ?? null;
  return null;
}

async function boot(): Promise<void> {
  try {
    const auth = useAuthStore.getState();
    // Nothing below waits on the device configuration: it is read beside the rest.
    const configLoaded = useCloudStore.getState().loadConfig();
    await Promise.all([
      useSettingsStore.getState().loadSettings(),
      auth.checkPinStatus(),
      auth.checkActiveProfile(),
      timerApi
        .isSessionLocked()
        .then((locked) => useTimerStore.getState().setOsLocked(locked === true))
        .catch(() => undefined),
    ]);

    const { settings, settingsLoaded } = useSettingsStore.getState();
    if (settingsLoaded && !settings.onboardingCompleted) recordFunnelEvent('first_open');

    if (settings.onboardingCompleted && useAuthStore.getState().isPinSet && !useAuthStore.getState().activeProfile) {
      const id = autoLoginProfileId();
      if (id && !(await loginProfile(id))) console.error('Auto login failed');
    }

    if (useAuthStore.getState().activeProfile) {
      try {
        await useTimerStore.getState().loadDailyState();
      } catch (error) {
        console.error('loadDailyState failed during boot:', error);
      }
    }

    await configLoaded;
    // Events whose offer failed in an earlier run are offered again while they still hold.
    if (settings.onboardingCompleted) recordFunnelEvent('onboarding_complete');
    if (useCloudStore.getState().config?.isRegistered) {
      recordFunnelEvent('paired');
      useCloudStore.getState().startAutoSync();
    }
  } catch (error) {
    console.error('App initialization failed:', error);
  }
}

function RootRedirect() {
  const onboardingCompleted = useSettingsStore((s) => s.settings.onboardingCompleted);
  const isPinSet = useAuthStore((s) => s.isPinSet);
  const hasProfile = useAuthStore((s) => s.activeProfile !== null);
  const target = !onboardingCompleted ? paths.onboarding : !isPinSet ? paths.pinSetup : !hasProfile ? paths.profiles : paths.child;
  return <Navigate to={target} replace />;
}

/** A child's message says it cannot be sent while the device is known to be without a family. */
function useMessageDelivery(): void {
  useEffect(() => {
    const apply = () => useMessagesStore.setState({ deliverable: useCloudStore.getState().config?.isRegistered !== false });
    apply();
    return useCloudStore.subscribe(apply);
  }, []);
}

export function AppRoot() {
  useMessageDelivery();
  const [initialised, setInitialised] = useState(false);
  const settingsLoaded = useSettingsStore((s) => s.settingsLoaded);
  const settingsError = useSettingsStore((s) => s.error);
  const language = useSettingsStore((s) => s.settings.language);
  const profileId = useAuthStore((s) => s.activeProfile?.id ?? null);
  const bootStarted = useRef(false);
  const readySent = useRef(false);
  // The profile seen last, null included: logging out and back in to the same profile is a new
  // login whose day must be read again.
  const lastProfile = useRef<string | null>(null);

  useEffect(() => {
    if (bootStarted.current) return;
    bootStarted.current = true;
    void boot().finally(() => {
      lastProfile.current = useAuthStore.getState().activeProfile?.id ?? null;
      setInitialised(true);
    });
  }, []);

  useEffect(() => {
    if (!initialised) return;
    const previous = lastProfile.current;
    lastProfile.current = profileId;
    if (profileId && profileId !== previous) void useTimerStore.getState().loadDailyState();
  }, [initialised, profileId]);

  useEffect(() => {
    if (!initialised || !settingsLoaded || readySent.current) return;
    readySent.current = true;
    if (takeChildModeReturn()) return;
    windowApi.frontendReady(useTimerStore.getState().isExpired).catch((error: unknown) =>
      console.error('frontend_ready invoke failed:', error),
    );
  }, [initialised, settingsLoaded]);

  useEffect(() => {
    if (language) applyLanguage(language);
  }, [language]);

  const retry = () => {
    readySent.current = false;
    setInitialised(false);
    void useSettingsStore
      .getState()
      .loadSettings()
      .finally(() => setInitialised(true));
  };

  if (!initialised) return <BootSpinner />;
  if (!settingsLoaded) return <SettingsErrorPage error={settingsError} onRetry={retry} />;
  return (
    <ErrorScreen>
      <Routes>
        <Route path={paths.root} element={<RootRedirect />} />
        {/* The page window "main" opens: a first start must reach the same decision as "/". */}
        <Route path={paths.startPage} element={<RootRedirect />} />
        {appRouteElements()}
      </Routes>
    </ErrorScreen>
  );
}
