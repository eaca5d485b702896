import { useEffect, useState } from 'react';
import { Alert } from 'antd';
import { WarningOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { activityApi } from '../api/activityApi';

/** A warning when the child's desktop account has administrator rights; nothing when the check fails. */
export function AdminAccountWarning() {
  const { t } = useTranslation();
  const [isAdmin, setIsAdmin] = useState(false);
  useEffect(() => {
    let alive = true;
    activityApi
      .isOsUserAdmin()
      .then((admin) => alive && setIsAdmin(admin === true))
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, []);
  if (!isAdmin) return null;
  return (
    <Alert
      type="warning"
      showIcon
      icon={<WarningOutlined />}
      message={t('parent.adminAccount.title')}
      description={t(navigator.userAgent.includes('Mac') ? 'parent.adminAccount.descMac' : 'parent.adminAccount.descWindows')}
    />
  );
}
