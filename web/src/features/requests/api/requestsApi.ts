import { invoke } from '@/lib/bridge';

/** The child's requests for more time; the agent carries them to the parent. */
export const requestsApi = {
  getState: () => invoke('get_time_request_state'),
  create: (requestedMinutes: number, reason: string | null) => invoke('create_child_request', { requestedMinutes, reason }),
  update: (id: number, requestedMinutes: number, reason: string | null) =>
    invoke('update_child_request', { id, requestedMinutes, reason }),
  cancel: (id: number) => invoke('cancel_child_request', { id }),
  /** The parent's side: the requests waiting for an answer, and the answer. */
  pending: () => invoke('get_pending_requests'),
  respond: (id: number, approved: boolean) => invoke('respond_to_request', { id, approved }),
};

/** What the child reads for a refusal of the agent. */
export function mapRequestError(error: unknown): string {
  const text = String(error);
  if (text.includes('request_already_pending')) return 'child.request.errors.alreadyPending';
  if (text.includes('request_cooldown')) return 'child.request.errors.cooldown';
  if (text.includes('request_already_answered') || text.includes('request_not_pending')) return 'child.request.errors.answered';
  return 'errors.generic';
}
