import { useLocation } from 'react-router';

/** Stands in for a page that has not been built yet. */
export function NotBuiltYet() {
  const { pathname } = useLocation();
  return (
    <div style={{ padding: 32, textAlign: 'center', color: '#5C4A3F' }} data-testid="not-built">
      <p>This page is not built yet.</p>
      <code>{pathname}</code>
    </div>
  );
}
