import { describe, expect, it } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { ada, expectPath, renderApp, settle, setUpDevice, worldAgent, type World } from '@/test/appHarness';
import { button, pinValue, typeDialogPin, typePin } from '@/test/pageActions';
import { applyLanguage, t } from '@/i18n';
import { questionLabel } from './secretQuestion';
import { syncResult } from '@/test/records';

const noProfile: World = { ...setUpDevice, activeProfile: null };

/** Sets up 482913 as the PIN and picks the pet question, from the set-up's first step. */
async function chooseThePinAndThePetQuestion() {
  await screen.findByText(t('pin.setup.title'));
  typePin('482913');
  fireEvent.click(button('common.next'));
  await screen.findByText(t('pin.setup.confirmPin'));
  typePin('482913');
  fireEvent.click(button('common.next'));
  fireEvent.mouseDown(await screen.findByRole('combobox'));
  fireEvent.click(await screen.findByText(t('pin.secretQuestion.questions.pet')));
}

describe('PIN set-up', () => {
  it('a different confirmation shows the mismatch, empties the confirmation and never reaches the agent', async () => {
    const agent = worldAgent({ settings: { onboardingCompleted: true } });
    renderApp('/pin-setup');
    await screen.findByText(t('pin.setup.title'));
    typePin('123456');
    fireEvent.click(button('common.next'));
    await screen.findByText(t('pin.setup.confirmPin'));
    typePin('123457');
    fireEvent.click(button('common.next'));
    expect(await screen.findByText(t('pin.setup.mismatch'))).toBeTruthy();
    expect(pinValue()).toBe('');
    expect(agent.names()).not.toContain('setup_pin');
  });

  it('finishing with the child name from onboarding creates that profile, logs it in and lands on /child', async () => {
    let profiles: (typeof ada)[] = [];
    let active: typeof ada | null = null;
    const agent = worldAgent({ settings: { onboardingCompleted: false, childName: 'Ada' } })
      .on('setup_pin', null)
      .on('push_cloud_parent_pin', true)
      .on('update_settings', null)
      .on('get_profiles', () => profiles)
      .on('create_profile', ({ name }: Record<string, unknown>) => {
        profiles = [{ ...ada, name: String(name) }];
        return profiles[0].id;
      })
      .on('sync_with_cloud', syncResult({ success: false, error: 'Not registered' }))
      .on('login_profile', () => {
        active = profiles[0];
        return true;
      })
      .on('get_active_profile', () => active);
    renderApp('/pin-setup');
    await chooseThePinAndThePetQuestion();
    fireEvent.change(screen.getByTestId('secret-answer'), { target: { value: ' Pamuk ' } });
    fireEvent.click(button('common.finish'));
    await expectPath('/child');
    expect(agent.callsOf('setup_pin')).toEqual([{ pin: '482913', secretQuestion: 'pet', secretAnswer: 'Pamuk' }]);
    expect(agent.callsOf('create_profile')).toEqual([{ name: 'Ada' }]);
    expect(agent.callsOf('login_profile')).toEqual([{ profileId: 'p1' }]);
    expect(agent.callsOf('update_settings').map((a) => a.settings)).toEqual([{ onboardingCompleted: true }, { autoLoginMode: 'last_active' }]);
  });

  it("finishing on a device whose one profile already carries the child's name logs that one in", async () => {
    let active: typeof ada | null = null;
    const agent = worldAgent({ settings: { onboardingCompleted: false, childName: 'Ada' }, profiles: [ada] })
      .on('setup_pin', null)
      .on('push_cloud_parent_pin', true)
      .on('update_settings', null)
      .on('sync_with_cloud', syncResult({ success: false, error: 'Not registered' }))
      .on('login_profile', () => {
        active = ada;
        return true;
      })
      .on('get_active_profile', () => active);
    renderApp('/pin-setup');
    await chooseThePinAndThePetQuestion();
    fireEvent.change(screen.getByTestId('secret-answer'), { target: { value: 'Pamuk' } });
    fireEvent.click(button('common.finish'));
    await expectPath('/child');
    expect(agent.names()).not.toContain('create_profile');
    expect(agent.callsOf('login_profile')).toEqual([{ profileId: 'p1' }]);
  });

  it.each(['tr', 'en'])('in %s, an answer of spaces keeps Finish disabled, and a refusal of the agent is worded, never shown as its code', async (lang) => {
    act(() => applyLanguage(lang));
    const agent = worldAgent({ settings: { onboardingCompleted: true, language: lang } }).fail('setup_pin', 'invalid_secret_answer');
    renderApp('/pin-setup');
    // The page starts in Turkish and turns to the stored language once the settings are read.
    await waitFor(() => expect(screen.getByText(t('pin.setup.title', { lng: lang }))).toBeTruthy());
    typePin('123456');
    fireEvent.click(button('common.next'));
    typePin('123456');
    fireEvent.click(button('common.next'));
    fireEvent.mouseDown(await screen.findByRole('combobox'));
    fireEvent.click(await screen.findByText(t('pin.secretQuestion.questions.city')));
    fireEvent.change(screen.getByTestId('secret-answer'), { target: { value: '   ' } });
    expect(button('common.finish').disabled).toBe(true);
    fireEvent.keyDown(screen.getByTestId('secret-answer'), { key: 'Enter', keyCode: 13 });
    expect(agent.names()).not.toContain('setup_pin');
    fireEvent.change(screen.getByTestId('secret-answer'), { target: { value: ' x ' } });
    fireEvent.click(button('common.finish'));
    expect(await screen.findByText(t('errors.agent.invalidSecretAnswer'))).toBeTruthy();
    expect(screen.queryByText('invalid_secret_answer')).toBeNull();
    expect(agent.callsOf('setup_pin')).toEqual([{ pin: '123456', secretQuestion: 'city', secretAnswer: 'x' }]);
    expect(agent.names()).not.toContain('update_settings');
  });
});

describe('PIN entry', () => {
  it('three wrong PINs show the extra recovery link; a right one enters parent mode on /parent', async () => {
    let tries = 0;
    worldAgent(setUpDevice).on('verify_pin_cmd', ({ pin }: Record<string, unknown>) => {
      tries++;
      return pin === '482913';
    });
    renderApp('/pin-entry');
    await screen.findByText(t('pin.entry.description'));
    for (let i = 0; i < 3; i++) {
      typePin('111111');
      await waitFor(() => expect(tries).toBe(i + 1));
      await screen.findByText(t('pin.entry.incorrect'));
    }
    expect(screen.getByTestId('forgot-pin-hint')).toBeTruthy();
    expect(pinValue()).toBe('');
    typePin('482913');
    await expectPath('/parent');
    // Only parent mode passes the dashboard's guard and puts the parent's header up.
    expect(await screen.findByText(t('parent.dashboard.childMode'))).toBeTruthy();
  });

  it('a lock-out counts as wrong and shows the seconds left', async () => {
    worldAgent(setUpDevice).fail('verify_pin_cmd', 'pin_locked:90');
    renderApp('/pin-entry');
    await screen.findByText(t('pin.entry.description'));
    typePin('123456');
    expect(await screen.findByText(t('pin.entry.locked', { count: 90 }))).toBeTruthy();
    expect(screen.getByText(t('pin.entry.incorrect'))).toBeTruthy();
  });
});

describe('PIN recovery', () => {
  it.each([
    ['pet', 'tr', 'İlk evcil hayvanının adı neydi?'],
    ['What city were you born in?', 'tr', 'Doğduğun şehir hangisi?'],
    ['  Doğduğun şehir hangisi? ', 'en', 'What city were you born in?'],
    // As earlier versions worded it in Turkish.
    ['Doğduğunuz şehir hangisi?', 'en', 'What city were you born in?'],
    ['Annemin kızlık soyadı?', 'en', 'Annemin kızlık soyadı?'],
    [null, 'tr', '...'],
  ])('the stored question %j reads %j in %s', (stored, lang, shown) => {
    act(() => applyLanguage(lang as string));
    expect(questionLabel(stored as string | null, t)).toBe(shown);
  });

  it('a right answer leads to a new PIN; a differing confirmation is refused; the reset lands on /pin-entry', async () => {
    const agent = worldAgent(noProfile)
      .on('get_secret_question', 'pet')
      .on('verify_secret_answer', ({ answer }: Record<string, unknown>) => answer === 'pamuk')
      .on('reset_pin', null);
    renderApp('/pin-recovery');
    expect(await screen.findByText(t('pin.secretQuestion.questions.pet'))).toBeTruthy();
    fireEvent.change(screen.getByTestId('recovery-answer'), { target: { value: 'tekir' } });
    fireEvent.click(button('common.confirm'));
    expect(await screen.findByText(t('pin.recovery.incorrectAnswer'))).toBeTruthy();
    fireEvent.change(screen.getByTestId('recovery-answer'), { target: { value: 'pamuk' } });
    fireEvent.click(button('common.confirm'));
    await screen.findByText(t('pin.recovery.newPin'));
    typePin('246810');
    fireEvent.click(button('common.next'));
    await screen.findByText(t('pin.recovery.confirmNewPin'));
    typePin('246811');
    fireEvent.click(button('common.confirm'));
    expect(await screen.findByText(t('pin.setup.mismatch'))).toBeTruthy();
    expect(pinValue()).toBe('');
    // The parent session ended meanwhile: the refusal is worded, the step stays.
    agent.fail('reset_pin', 'parent_auth_required');
    typePin('246810');
    fireEvent.click(button('common.confirm'));
    expect(await screen.findByText(t('errors.agent.parentAuthRequired'))).toBeTruthy();
    expect(screen.queryByText('parent_auth_required')).toBeNull();
    agent.on('reset_pin', null);
    typePin('246810');
    fireEvent.click(button('common.confirm'));
    await expectPath('/pin-entry');
    expect(agent.callsOf('reset_pin')).toEqual([{ newPin: '246810' }, { newPin: '246810' }]);
  });

  it('an answer of spaces cannot be confirmed', async () => {
    const agent = worldAgent(noProfile).on('get_secret_question', 'pet').on('verify_secret_answer', false);
    renderApp('/pin-recovery');
    await screen.findByText(t('pin.secretQuestion.questions.pet'));
    fireEvent.change(screen.getByTestId('recovery-answer'), { target: { value: '  ' } });
    expect(button('common.confirm').disabled).toBe(true);
    fireEvent.keyDown(screen.getByTestId('recovery-answer'), { key: 'Enter', keyCode: 13 });
    await settle();
    expect(agent.names()).not.toContain('verify_secret_answer');
  });
});

describe('PIN prompts', () => {
  it('one wrong PIN counts once: the last digit and the confirm button share one check', async () => {
    let answer: (ok: boolean) => void = () => undefined;
    const agent = worldAgent({ ...setUpDevice, day: { remainingMinutes: 30 }, settings: { ...setUpDevice.settings, pauseRequiresPin: true } })
      .on('start_timer', null)
      .on('verify_pin_cmd', () => new Promise<boolean>((resolve) => (answer = resolve)));
    renderApp('/child');
    await waitFor(() => expect(button('child.dashboard.start').disabled).toBe(false));
    fireEvent.click(button('child.dashboard.start'));
    fireEvent.click(await screen.findByText(t('child.dashboard.pause')));
    await screen.findByText(t('child.dashboard.pauseRequiresPin'));
    typeDialogPin('000000');
    fireEvent.click(screen.getByText(t('common.confirm')).closest('button')!);
    await waitFor(() => expect(agent.callsOf('verify_pin_cmd')).toHaveLength(1));
    await act(async () => answer(false));
    await screen.findByText(t('pin.entry.incorrect'));
    expect(agent.callsOf('verify_pin_cmd')).toHaveLength(1);
  });
});
