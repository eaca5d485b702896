import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { renderApp, setUpDevice, worldAgent } from '@/test/appHarness';
import { t } from '@/i18n';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { FEEDBACK_EMAIL_KEY } from '@/lib/browserStorage';
import { toast } from '@/lib/toast';
import { isValidEmail } from '@/features/feedback/feedbackForm';

const submit = () => screen.getByText(t('feedback.submit')).closest('button')!;
const messageBox = () => screen.getByPlaceholderText(t('feedback.messagePlaceholder'));
const emailBox = () => screen.getByPlaceholderText(t('feedback.emailPlaceholder'));

function openFeedback(registered = true) {
  const agent = worldAgent({ ...setUpDevice, registered });
  act(() => useAuthStore.setState({ isParentMode: true }));
  renderApp('/parent/feedback');
  return agent;
}

describe('feedback page', () => {
  it.each([
    ['a@b.co', true],
    ['  parent@example.org ', true],
    ['a@b', false],
    ['a b@c.d', false],
    ['a@@b.c', false],
    ['@b.c', false],
    ['a@b.', false],
  ])('the address %j is valid: %s', (email, valid) => {
    expect(isValidEmail(email)).toBe(valid);
  });

  it('sends the trimmed form with no rating as null, remembers the address and resets the form', async () => {
    const agent = openFeedback().on('send_feedback', null);
    fireEvent.click(await screen.findByText(t('feedback.categories.bug')));
    expect(screen.queryByText(t('feedback.errors.not_paired'))).toBeNull();
    fireEvent.change(messageBox(), { target: { value: '  The timer froze  ' } });
    fireEvent.change(emailBox(), { target: { value: ' parent@example.org ' } });
    await waitFor(() => expect(submit().disabled).toBe(false));
    fireEvent.click(submit());
    await screen.findByTestId('feedback-sent');
    expect(agent.callsOf('send_feedback')).toEqual([
      { category: 'bug', message: 'The timer froze', email: 'parent@example.org', rating: null, appVersion: __APP_VERSION__ },
    ]);
    expect(window.localStorage.getItem(FEEDBACK_EMAIL_KEY)).toBe('parent@example.org');
    fireEvent.click(screen.getByText(t('feedback.sendAnother')));
    expect((messageBox() as HTMLTextAreaElement).value).toBe('');
    expect((emailBox() as HTMLInputElement).value).toBe('parent@example.org');
  });

  it('keeps the button off for a blank message or a dotless domain, and marks the address once it is left', async () => {
    openFeedback();
    await screen.findByText(t('feedback.submit'));
    fireEvent.change(messageBox(), { target: { value: '   ' } });
    fireEvent.change(emailBox(), { target: { value: 'parent@example' } });
    expect(submit().disabled).toBe(true);
    expect(screen.getByTestId('email-hint').textContent).toBe(t('feedback.emailHint'));
    fireEvent.blur(emailBox());
    expect(screen.getByTestId('email-hint').textContent).toBe(t('feedback.errors.invalid_email'));
    fireEvent.change(messageBox(), { target: { value: 'Hello' } });
    expect(submit().disabled).toBe(true);
  });

  it('an unpaired device shows the warning and cannot send', async () => {
    openFeedback(false);
    await screen.findByText(t('feedback.errors.not_paired'));
    fireEvent.change(messageBox(), { target: { value: 'Hello' } });
    fireEvent.change(emailBox(), { target: { value: 'parent@example.org' } });
    expect(submit().disabled).toBe(true);
  });

  it.each([
    ['rate_limited', 'feedback.errors.rate_limited'],
    ['network', 'feedback.errors.network'],
    ['HTTP 500: boom', 'feedback.errors.send_failed'],
  ])('the refusal %j shows %s and keeps the form', async (code, key) => {
    const error = vi.spyOn(toast, 'error');
    openFeedback().fail('send_feedback', code);
    await waitFor(() => expect(screen.queryByText(t('feedback.errors.not_paired'))).toBeNull());
    fireEvent.change(messageBox(), { target: { value: 'Hello' } });
    fireEvent.change(emailBox(), { target: { value: 'parent@example.org' } });
    fireEvent.click(submit());
    await waitFor(() => expect(error).toHaveBeenCalledWith(t(key)));
    expect((messageBox() as HTMLTextAreaElement).value).toBe('Hello');
    expect(window.localStorage.getItem(FEEDBACK_EMAIL_KEY)).toBeNull();
  });
});
