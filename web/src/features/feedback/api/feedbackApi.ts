import { invoke } from '@/lib/bridge';

export interface Feedback {
  category: string;
  message: string;
  email: string;
  rating: number | null;
  appVersion: string | null;
}

/** A note from the parent to the maker; the agent refuses it on an unpaired device. */
export const feedbackApi = {
  send: (feedback: Feedback) => invoke('send_feedback', { ...feedback }),
};
