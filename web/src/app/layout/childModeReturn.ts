import { paths } from '@/config/paths';
import { useAuthStore } from '@/features/auth/stores/authStore';

/**
 * Back to child mode ends the parent's session and loads the child's home as a new document. The
 * code, data and caches of the parent's pages stay in the engine while the document that loaded
 * them lives (60-80 MB more than a fresh child's home); a new document leaves them to the engine's
 * next collection. The child's home fills its stores from the agent, as at a start.
 *
 * That load is no start of the program: the window is already in front, so start-up's report to the
 * agent (`frontend_ready`, which hides the window in hidden mode and tells the family that the
 * child's side started) is not sent. The mark lives in the window's session storage, read once.
 */
const MARK = 'holvanta.childModeReturn';

export function returnToChildMode(): void {
  useAuthStore.getState().exitParentMode();
  try {
    sessionStorage.setItem(MARK, '1');
  } catch {
    /* without storage the new document reports a start, as before */
  }
  window.location.replace(paths.child);
}

/** Whether this document was loaded by a return to child mode; true once. */
export function takeChildModeReturn(): boolean {
  try {
    const marked = sessionStorage.getItem(MARK) !== null;
    sessionStorage.removeItem(MARK);
    return marked;
  } catch {
    return false;
  }
}
