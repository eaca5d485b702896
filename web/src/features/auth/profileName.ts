import type { Rule } from 'antd/es/form';

/**
 * One rule wherever a profile is named (the profile-choice page, the dashboard): a name of white
 * space only is refused; the auth store drops the white space around a name before the agent
 * stores it.
 */
export function profileNameRules(requiredText: string): Rule[] {
  return [{ required: true, whitespace: true, message: requiredText }];
}
