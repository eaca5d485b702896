import { useEffect, useState } from 'react';
import { Alert, Button, Space } from 'antd';
import { ReloadOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { activityApi } from '../api/activityApi';

/** The notice that asks for the accessibility permission while it is missing. */
export function AccessibilityNotice() {
  const { t } = useTranslation();
  const [trusted, setTrusted] = useState<boolean | null>(null);
  const [requesting, setRequesting] = useState(false);

  useEffect(() => {
    let alive = true;
    const check = () => {
      activityApi
        .checkAccessibility()
        .then((reply) => alive && setTrusted(reply?.trusted !== false))
        .catch(() => alive && setTrusted(true));
    };
    check();
    window.addEventListener('focus', check);
    return () => {
      alive = false;
      window.removeEventListener('focus', check);
    };
  }, []);

  const recheck = () => {
    activityApi
      .checkAccessibility()
      .then((reply) => setTrusted(reply?.trusted !== false))
      .catch(() => setTrusted(true));
  };

  const request = async () => {
    setRequesting(true);
    await activityApi.requestAccessibility().catch(() => undefined);
    setRequesting(false);
  };

  if (trusted !== false) return null;
  return (
    <Alert
      type="warning"
      showIcon
      data-testid="accessibility-notice"
      message={t('parent.activity.macosAccessibility.title')}
      description={
        <>
          <div>{t('parent.activity.macosAccessibility.desc')}</div>
          <Space style={{ marginTop: 8 }}>
            <Button size="small" type="primary" loading={requesting} onClick={() => void request()}>
              {t('parent.activity.macosAccessibility.grant')}
            </Button>
            <Button size="small" icon={<ReloadOutlined />} onClick={recheck}>
              {t('parent.activity.macosAccessibility.recheck')}
            </Button>
          </Space>
        </>
      }
    />
  );
}

