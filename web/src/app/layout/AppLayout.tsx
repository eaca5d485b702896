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
      {/* The rest of the height, exactly: the header's border once left the child's home a pixel
          too short, and the engine animates the scroll bar it then showed at every pointer move. */}
      <main style={{ flex: '1 1 0', minHeight: 0, overflowY: 'auto' }}>{children}</main>
    </div>
  );
}
