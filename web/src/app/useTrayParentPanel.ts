/**
 * The tray's "Parent Panel" item, carried out inside the page: a reload would end parent mode and,
 * on a used-up day, put the parent back in front of the expiry screen. Outside parent mode it opens
 * the PIN entry; in parent mode it opens the dashboard unless a parent page is already in front.
 * The agent calls the hook when the page has one and loads "/pin-entry" when it has none (a page
 * still starting, or the settings error page).
 */
import { useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { isParentPath, paths } from '@/config/paths';
import { useAuthStore } from '@/features/auth/stores/authStore';

declare global {
  interface Window {
    __holvantaOpenParentPanel?: () => void;
  }
}

export function useTrayParentPanel(): void {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const path = useRef(pathname);
  useEffect(() => {
    path.current = pathname;
  }, [pathname]);
  useEffect(() => {
    window.__holvantaOpenParentPanel = () => {
      if (!useAuthStore.getState().isParentMode) navigate(paths.pinEntry);
      else if (!isParentPath(path.current)) navigate(paths.parent.dashboard);
    };
    return () => {
      delete window.__holvantaOpenParentPanel;
    };
  }, [navigate]);
}
