import { useCallback, useEffect, useState } from 'react';
import { Button, Divider, Skeleton, Typography } from 'antd';
import { CrownOutlined, HomeOutlined, LaptopOutlined, TeamOutlined, UserOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import type { AccountInfo } from '@/lib/agentRecords';
import { accountApi } from '@/features/account/api/accountApi';
import { HCard } from '@/components/HCard';
import { SettingRow } from '@/components/SettingRow';

/** The agent's answers for a device that has no family account. */
const UNPAIRED = ['not_registered', 'Device not found'];

/** A date as "12 Mayıs 2024" / "12 May 2024"; "-" when missing or unreadable. */
export function accountDate(value: string | null | undefined, language: string): string {
  if (!value) return '-';
  const when = new Date(value);
  if (Number.isNaN(when.getTime())) return '-';
  return new Intl.DateTimeFormat(language, { day: 'numeric', month: 'long', year: 'numeric' }).format(when);
}

export function AccountCard() {
  const { t, i18n } = useTranslation();
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [account, setAccount] = useState<AccountInfo | null>(null);

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      setAccount(await accountApi.getAccountInfo());
    } catch (failure) {
      setError(String(failure));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    let alive = true;
    accountApi
      .getAccountInfo()
      .then((reply) => alive && setAccount(reply))
      .catch((failure: unknown) => alive && setError(String(failure)))
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, []);

  let body: JSX.Element;
  if (loading) body = <Skeleton active title={false} paragraph={{ rows: 4 }} />;
  else if (error !== null)
    body = UNPAIRED.includes(error) ? (
      <Typography.Text type="secondary">{t('settings.account.notPaired')}</Typography.Text>
    ) : (
      <div className="setting-row">
        <Typography.Text type="danger">{t('settings.account.loadFailed')}</Typography.Text>
        <Button onClick={() => void load()}>{t('settings.account.retry')}</Button>
      </div>
    );
  else {
    const device = account?.device;
    body = (
      <div data-testid="account">
        <SettingRow icon={<HomeOutlined />} title={t('settings.account.family')}>
          <span>{account?.family?.name || '-'}</span>
        </SettingRow>
        {(account?.parents ?? []).map((parent, index) => (
          <SettingRow key={index} icon={index === 0 ? <CrownOutlined /> : <UserOutlined />} title={t('settings.account.parent')}>
            <span style={{ textAlign: 'right' }}>
              {parent.name && <div>{parent.name}</div>}
              {parent.email && (
                <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                  {parent.email}
                </Typography.Text>
              )}
            </span>
          </SettingRow>
        ))}
        <SettingRow icon={<TeamOutlined />} title={t('settings.account.children')}>
          <span>{account?.children_count ?? 0}</span>
        </SettingRow>
        <Divider style={{ margin: '8px 0' }} />
        <SettingRow icon={<LaptopOutlined />} title={t('settings.account.device')}>
          <span style={{ textAlign: 'right' }}>
            <div>{device?.name || '-'}</div>
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              {device?.child_name ? `${t('settings.account.activeChild')}: ${device.child_name} · ` : ''}
              {`${t('settings.account.pairedAt')}: ${accountDate(device?.paired_at, i18n.language)}`}
            </Typography.Text>
          </span>
        </SettingRow>
      </div>
    );
  }
  return <HCard title={t('settings.account.title')}>{body}</HCard>;
}
