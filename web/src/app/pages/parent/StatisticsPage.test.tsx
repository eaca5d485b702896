import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import dayjs from 'dayjs';
import { ada, renderApp, setUpDevice, worldAgent } from '@/test/appHarness';
import { t } from '@/i18n';
import { useAuthStore } from '@/features/auth/stores/authStore';

const DAY = 'YYYY-MM-DD';
/** A scripted week on the backend, oldest first; today's entry lags behind this device's own log. */
const WEEK = [30, 45, 60, 0, 90, 120, 15];
const history = () => WEEK.map((minutes, i) => ({ date: dayjs().subtract(6 - i, 'day').format(DAY), minutes }));
const todayLog = (durationMinutes: number) => ({
  id: 9,
  profileId: 'p1',
  date: dayjs().format(DAY),
  startTime: dayjs().startOf('day').format(),
  endTime: null,
  durationMinutes,
  wasForceStopped: false,
});

function openStatistics(localToday: number, backend: boolean) {
  const agent = worldAgent(setUpDevice).on('get_usage_stats', [todayLog(localToday)]);
  if (backend) agent.on('get_usage_history', history());
  else agent.fail('get_usage_history', 'not_registered');
  act(() => useAuthStore.setState({ isParentMode: true }));
  renderApp('/parent/statistics');
  return agent;
}

/** The duration column of the figures table, oldest first. */
const rows = () => within(screen.getByTestId('usage-table')).getAllByRole('row').map((row) => row.lastElementChild?.textContent);

describe('statistics page', () => {
  beforeEach(() => {
    // Only the date is fixed, so a run across midnight sees one day; timers stay real.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2024-05-08T15:00:00'));
  });

  it('totals a scripted week by day, with today raised to the running session', async () => {
    const agent = openStatistics(25, true);
    fireEvent.click(await screen.findByText(t('common.daily')));
    await waitFor(() => expect(rows().at(-1)).toBe('25dk'));
    expect(rows()).toEqual(['30dk', '45dk', '1sa', '0dk', '1sa 30dk', '2sa', '25dk']);
    // 370 minutes in all, 53 a day over seven days; the busiest day with its duration.
    expect(screen.getByText('6sa 10dk')).toBeTruthy();
    expect(screen.getByText('53dk')).toBeTruthy();
    const busiest = dayjs().subtract(1, 'day').format('ddd D MMM');
    expect(screen.getByText(`${busiest} (2sa)`)).toBeTruthy();
    expect(agent.callsOf('get_usage_history').at(-1)).toEqual({
      startDate: dayjs().subtract(7, 'day').format(DAY),
      endDate: dayjs().format(DAY),
    });
  });

  it('names the child whose figures they are, and reads them again for another child', async () => {
    const agent = openStatistics(25, true);
    await waitFor(() => expect(screen.getByTestId('statistics-whose').textContent).toBe(t('statistics.whose', { name: 'Ada' })));
    await waitFor(() => expect(agent.callsOf('get_usage_history')).toHaveLength(1));
    act(() => useAuthStore.setState({ activeProfile: { ...ada, id: 'p2', name: 'Bo' } }));
    await waitFor(() => expect(screen.getByTestId('statistics-whose').textContent).toBe(t('statistics.whose', { name: 'Bo' })));
    await waitFor(() => expect(agent.callsOf('get_usage_history')).toHaveLength(2));
  });

  it("carries no title attribute, which the window's toolkit would show as a tooltip of its own", async () => {
    openStatistics(25, true);
    await screen.findByText(t('common.daily'));
    expect([...document.querySelectorAll('[title]')].filter((e) => e.getAttribute('title') !== '')).toEqual([]);
  });

  it("without the backend shows this device's own logs", async () => {
    openStatistics(42, false);
    fireEvent.click(await screen.findByText(t('common.daily')));
    await waitFor(() => expect(rows().at(-1)).toBe('42dk'));
    expect(screen.getAllByText('42dk').length).toBeGreaterThan(1);
  });

  it('a loaded range of zeros is drawn with its zeros, and no busiest period', async () => {
    worldAgent(setUpDevice).on('get_usage_stats', []).on('get_usage_history', []);
    act(() => useAuthStore.setState({ isParentMode: true }));
    renderApp('/parent/statistics');
    fireEvent.click(await screen.findByText(t('common.daily')));
    await waitFor(() => expect(rows()).toEqual(Array(7).fill('0dk')));
    expect(screen.getByTestId('usage-chart')).toBeTruthy();
    expect(screen.queryByText(t('statistics.noData'))).toBeNull();
    expect(screen.getByText('-')).toBeTruthy();
  });
});
