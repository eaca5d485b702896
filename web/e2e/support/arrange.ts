/**
 * Puts the agent into a state a flow starts from, through its own commands (the way the
 * interface would), then reloads the interface so it starts from that state.
 */
import type { Agent } from './agent';

export const PARENT_PIN = '482913';
export const SECRET_ANSWER = 'Pamuk';

export interface Family {
  profiles?: string[];
  settings?: Record<string, unknown>;
  /** Which profile is logged in (by name), none when absent. */
  active?: string;
}

export async function arrangeFamily(agent: Agent, family: Family = {}): Promise<Map<string, string>> {
  await agent.invoke('update_settings', { settings: { onboardingCompleted: true, ...family.settings } });
  await agent.invoke('setup_pin', { pin: PARENT_PIN, secretQuestion: 'pet', secretAnswer: SECRET_ANSWER });
  const ids = new Map<string, string>();
  for (const name of family.profiles ?? []) {
    await agent.invoke('create_profile', { name });
  }
  for (const profile of await agent.invoke<Array<{ id: string; name: string }>>('get_profiles')) ids.set(profile.name, profile.id);
  if (family.active) await agent.invoke('login_profile', { profileId: ids.get(family.active) });
  await agent.invoke('end_parent_session');
  await agent.reload();
  return ids;
}
