import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { ConfigProvider } from 'antd';
import { FakeAgent } from '@/test/fakeAgent';
import { t } from '@/i18n';
import { useUpdater } from '../hooks/useUpdater';
import { cleanNotes, isRequiredUpdate, UpdateDialog } from './UpdateDialog';
import { settingsRecord } from '@/test/records';

const offer = (body: string) => ({ version: '1.0.38', currentVersion: '1.0.37', body, date: '2024-05-01' });

function showDialog(body: string, autoUpdate = false) {
  const agent = new FakeAgent().on('get_settings', settingsRecord({ autoUpdate })).on('check_for_update', offer(body)).on('install_update', true);
  // Without motion a closed dialog leaves the page at once.
  render(
    <ConfigProvider theme={{ token: { motion: false } }}>
      <UpdateDialog checkDelayMs={0} />
    </ConfigProvider>,
  );
  return agent;
}

describe('update dialog', () => {
  it('offers an update with its notes, and Later puts it off for the visit', async () => {
    showDialog('Faster sync\nFewer bugs');
    await screen.findByText(t('updater.available'));
    expect(screen.getByText(/1\.0\.38/)).toBeTruthy();
    fireEvent.click(screen.getByText(t('updater.later')));
    await waitFor(() => expect(document.querySelector('.ant-modal-wrap')?.getAttribute('style')).toContain('display: none'));
  });

  it('a required update has no Later and no close mark, and shows its notes without the marker', async () => {
    showDialog('[ZORUNLU] Security fix');
    await screen.findByText(t('updater.available'));
    expect(screen.queryByText(t('updater.later'))).toBeNull();
    expect(document.querySelector('.ant-modal-close')).toBeNull();
    expect(screen.getByText('Security fix')).toBeTruthy();
    expect(isRequiredUpdate('x [REQUIRED]')).toBe(true);
    expect(cleanNotes(' [REQUIRED] a\nb [ZORUNLU] ')).toBe('a\nb');
  });

  it('never opens when updates install by themselves', async () => {
    const agent = showDialog('notes', true);
    await waitFor(() => expect(agent.names()).toContain('check_for_update'));
    await act(() => Promise.resolve());
    expect(screen.queryByText(t('updater.available'))).toBeNull();
  });

  it('follows the installation the agent reports until it is ready', async () => {
    const agent = showDialog('notes');
    fireEvent.click(await screen.findByText(t('updater.updateNow')));
    await screen.findByText(t('updater.downloading'));
    act(() => agent.emit('update-downloaded'));
    await screen.findByText(t('updater.readyDesc'));
    expect(screen.queryByText(t('updater.later'))).toBeNull();
  });
});

describe('updater state', () => {
  it('follows progress events: no percentage without a total, 99 at most until downloaded', async () => {
    const agent = new FakeAgent();
    const { result } = renderHook(() => useUpdater());
    act(() => agent.emit('update-installing', '1.0.40'));
    expect(result.current).toMatchObject({ status: 'downloading', updateInfo: { version: '1.0.40', body: '' } });
    act(() => agent.emit('update-progress', { downloaded: 10, total: 0 }));
    expect(result.current.progress).toBe(0);
    act(() => agent.emit('update-progress', { downloaded: 999, total: 1000 }));
    expect(result.current.progress).toBe(99);
    act(() => agent.emit('update-downloaded'));
    expect(result.current).toMatchObject({ status: 'ready', progress: 100 });
    act(() => agent.emit('update-failed', 'signature mismatch'));
    expect(result.current).toMatchObject({ status: 'error', error: 'signature mismatch', errorKey: 'updater.installFailed' });
  });

  it.each([
    ['no update', (a: FakeAgent) => a.on('check_for_update', null), 'check', 'upToDate', null],
    ['a failed check', (a: FakeAgent) => a.fail('check_for_update', 'update feed unreachable: timeout'), 'check', 'error', 'updater.checkFailed'],
    ['a build without a feed', (a: FakeAgent) => a.fail('check_for_update', 'updates_not_configured'), 'check', 'error', 'updater.notConfigured'],
    ['a failed install', (a: FakeAgent) => a.fail('install_update', 'install failed: bad signature'), 'install', 'error', 'updater.installFailed'],
    ['an update that vanished', (a: FakeAgent) => a.on('install_update', false), 'install', 'upToDate', null],
  ] as const)('%s ends %s', async (_label, arrange, action, status, errorKey) => {
    const agent = new FakeAgent();
    arrange(agent);
    const { result } = renderHook(() => useUpdater());
    await act(async () => {
      if (action === 'check') await result.current.checkForUpdate();
      else await result.current.downloadAndInstall();
    });
    expect(result.current.status).toBe(status);
    expect(result.current.errorKey).toBe(errorKey);
  });
});
