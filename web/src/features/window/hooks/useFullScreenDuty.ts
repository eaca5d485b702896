/**
 * What the expiry and lock screens share: overlay mode while the page is shown, and pulling the
 * window back whenever it loses the focus (and every 2 s without it), except while the PIN dialog
 * is open.
 */
import { useEffect, useRef } from 'react';
import { windowApi } from '../api/windowApi';

export const RECALL_MS = 2000;

export function useFullScreenDuty(pinDialogOpen: boolean): void {
  const dialogOpen = useRef(pinDialogOpen);
  useEffect(() => {
    dialogOpen.current = pinDialogOpen;
  }, [pinDialogOpen]);

  useEffect(() => {
    windowApi.setOverlayMode(true).catch((error: unknown) => console.error('Failed to set overlay mode:', error));
    return () => {
      windowApi.setOverlayMode(false).catch((error: unknown) => console.error('Failed to restore window:', error));
    };
  }, []);

  useEffect(() => {
    const recall = () => {
      if (dialogOpen.current) return;
      windowApi.showWindow().catch(() => undefined);
    };
    const onBlur = () => recall();
    const interval = setInterval(() => {
      if (!document.hasFocus()) recall();
    }, RECALL_MS);
    window.addEventListener('blur', onBlur);
    return () => {
      clearInterval(interval);
      window.removeEventListener('blur', onBlur);
    };
  }, []);
}
