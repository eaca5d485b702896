import { useEffect, type ReactNode } from 'react';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { AppHeader, type LayoutMode } from './AppHeader';

/** Header on top; only the content area below it scrolls. */
export function AppLayout({ mode, children }: { mode: LayoutMode; children: ReactNode }) {
  // Parent mode ends when the child's page is on screen, not on a timer beside the navigation: a
  // parent page that saw parent mode end before the route changed would ask for the PIN.
  useEffect(() => {
    if (mode === 'child' && useAuthStore.getState().isParentMode) useAuthStore.getState().exitParentMode();
  }, [mode]);
  return (
    <div style={{ height: '100vh', display: 'flex', flexDirection: 'column' }}>
      <AppHeader mode={mode} />
      <main style={{ height: 'calc(100vh - 64px)', overflowY: 'auto' }}>{children}</main>
    </div>
  );
}
