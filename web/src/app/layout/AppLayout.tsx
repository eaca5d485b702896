import type { ReactNode } from 'react';
import { AppHeader, type LayoutMode } from './AppHeader';

/** Header on top; only the content area below it scrolls. */
export function AppLayout({ mode, children }: { mode: LayoutMode; children: ReactNode }) {
  return (
    <div style={{ height: '100vh', display: 'flex', flexDirection: 'column' }}>
      <AppHeader mode={mode} />
      <main style={{ height: 'calc(100vh - 64px)', overflowY: 'auto' }}>{children}</main>
    </div>
  );
}
