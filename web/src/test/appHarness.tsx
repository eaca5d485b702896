/** Renders the whole interface at a path against a fake agent holding a small world. */
import { act, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { expect } from 'vitest';
import { Providers } from '@/app/Providers';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { AppRoot } from '@/app/AppRoot';
import type { DailyState, LocalProfile, SettingsRecord } from '@/lib/agentRecords';
import { FakeAgent } from './fakeAgent';
import { dailyState, deviceConfig, settingsRecord } from './records';

export const ada: LocalProfile = { id: 'p1', name: 'Ada', avatarUrl: null, pinHash: null, createdAt: '2024-05-01T10:00:00+03:00' };

export interface World {
  settings?: Partial<SettingsRecord>;
  pinSet?: boolean;
  activeProfile?: LocalProfile | null;
  profiles?: LocalProfile[];
  day?: Partial<DailyState>;
  locked?: boolean;
  registered?: boolean;
}

export const setUpDevice: World = {
  settings: { onboardingCompleted: true, autoLoginMode: 'last_active', lastActiveProfileId: null },
  pinSet: true,
  activeProfile: ada,
  profiles: [ada],
};

export function worldAgent(world: World = {}): FakeAgent {
  let active = world.activeProfile ?? null;
  return new FakeAgent()
    .on('get_settings', settingsRecord({ onboardingCompleted: false, ...world.settings }))
    .on('get_weekly_schedule', [])
    .on('is_autostart_enabled', false)
    .on('set_autostart', null)
    .on('is_pin_set', world.pinSet ?? false)
    .on('get_active_profile', () => active)
    .on('get_profiles', world.profiles ?? [])
    .on('login_profile', ({ profileId }) => {
      const found = (world.profiles ?? []).find((p) => p.id === profileId);
      if (!found) throw 'Profile not found';
      active = found;
      return true;
    })
    .on('is_session_locked', false)
    .on('is_idle_paused', false)
    .on('get_device_config', deviceConfig({ isRegistered: world.registered ?? false }))
    .on('request_sync', null)
    .on('get_daily_state', dailyState({ remainingMinutes: 60, usedMinutes: 60, ...world.day }))
    .on('get_today_limit_minutes', 120)
    .on('get_current_session_start', null)
    .on('update_remaining_time', true)
    .on('frontend_ready', null)
    .on('record_app_event', null)
    .on('get_realtime_status', { connected: false })
    .on('get_screen_lock', { locked: world.locked ?? false, message: null, lockedAt: null })
    .on('get_messages', { messages: [], unread: 0 })
    .on('poll_messages', { unread: 0, incoming: [] })
    .on('show_window', null)
    .on('hide_window', null);
}

function PathProbe() {
  const { pathname } = useLocation();
  return <output data-testid="path">{pathname}</output>;
}

export function renderApp(path: string) {
  return render(
    <Providers>
      <MemoryRouter initialEntries={[path]}>
        <AppRoot />
        <PathProbe />
      </MemoryRouter>
    </Providers>,
  );
}

export const currentPath = () => screen.getByTestId('path').textContent;

export async function expectPath(path: string) {
  await waitFor(() => expect(currentPath()).toBe(path));
}

/** The page in parent mode, as after the parent PIN: the guards that force the expiry and lock screens stand aside. */
export const enterParentMode = () => act(() => useAuthStore.setState({ isParentMode: true }));

/** Lets pending replies and effects run. */
export const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
