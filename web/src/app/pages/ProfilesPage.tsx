/**
 * "/profiles": who is using the device. Choosing a profile needs no PIN; adding one needs the
 * parent PIN first (which opens the agent's parent session that creating a profile needs).
 */
import { useEffect, useState } from 'react';
import { Avatar, Button, Form, Input, Modal, Spin, Typography } from 'antd';
import { PlusOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { PinInput } from '@/features/pin/components/PinInput';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { profileNameRules } from '@/features/auth/profileName';
import { NoProfilesCard, ProfileTile } from '@/features/auth/components/ProfileChoice';
import { agentErrorKey } from '@/lib/agentErrors';
import { loginProfile } from '../flows/login';
import { PIN_LENGTH } from '@/features/pin/pinRules';
import '@/styles/page.css';
import './pages.css';

export function ProfilesPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const profiles = useAuthStore((s) => s.profiles);
  const isLoading = useAuthStore((s) => s.isLoading);
  const hasActive = useAuthStore((s) => s.activeProfile !== null);
  const [pinOpen, setPinOpen] = useState(false);
  const [createOpen, setCreateOpen] = useState(false);
  const [pin, setPin] = useState('');
  const [wrongPin, setWrongPin] = useState(false);
  const [checking, setChecking] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [form] = Form.useForm<{ name: string }>();

  useEffect(() => {
    void useAuthStore.getState().loadProfiles().finally(() => setLoaded(true));
  }, []);

  useEffect(() => {
    if (hasActive) navigate(paths.child, { replace: true });
  }, [hasActive, navigate]);

  const openPin = () => {
    setPin('');
    setWrongPin(false);
    setPinOpen(true);
  };

  const verify = async () => {
    setChecking(true);
    const ok = await useAuthStore.getState().verifyPin(pin);
    setChecking(false);
    if (ok) {
      setPinOpen(false);
      setPin('');
      setCreateOpen(true);
    } else {
      setWrongPin(true);
      toast.error(t('auth.invalidPin'));
      setPin('');
    }
  };

  const create = async ({ name }: { name: string }) => {
    try {
      await useAuthStore.getState().createProfile(name);
      setCreateOpen(false);
      form.resetFields();
      toast.success(t('profile.created', 'Profil oluşturuldu'));
      await useAuthStore.getState().loadProfiles();
    } catch (error) {
      console.error('Failed to create profile:', error);
      toast.error(t(agentErrorKey(error)));
    }
  };

  const firstLoad = !loaded && profiles.length === 0;

  return (
    <div className="page-backdrop">
      <div className="profiles-column">
        {firstLoad && (
          <div className="page-center" style={{ paddingTop: 120 }}>
            <Spin size="large" />
          </div>
        )}
        {!firstLoad && profiles.length === 0 && <NoProfilesCard onParent={() => navigate(paths.pinEntry)} />}
        {profiles.length > 0 && (
          <div className="page-center">
            <Typography.Title level={2}>{t('profile.whoIsWatching')}</Typography.Title>
            <Typography.Paragraph type="secondary">{t('profile.selectProfile')}</Typography.Paragraph>
            <div className="profile-grid">
              {profiles.map((profile) => (
                <ProfileTile key={profile.id} profile={profile} onChoose={() => void loginProfile(profile.id)} />
              ))}
              <button type="button" className="profile-tile" onClick={openPin} data-testid="add-profile">
                <span className="profile-avatar">
                  <Avatar size={120} icon={<PlusOutlined />} style={{ background: '#d9d9d9' }} />
                </span>
                <span className="profile-name">{t('profile.addProfile')}</span>
              </button>
            </div>
            <Button type="link" onClick={() => navigate(paths.pinEntry)} style={{ marginTop: 32 }}>
              {t('common.parentMode')}
            </Button>
          </div>
        )}
      </div>

      <Modal open={pinOpen} title={t('auth.enterParentPin')} width={400} footer={null} onCancel={() => setPinOpen(false)} destroyOnHidden>
        <div className="page-center" style={{ padding: '12px 0' }}>
          <PinInput
            value={pin}
            onChange={(value) => {
              setPin(value);
              setWrongPin(false);
            }}
            error={wrongPin}
            disabled={checking}
            label={t('auth.enterParentPin')}
          />
        </div>
        <div className="card-actions">
          <Button onClick={() => setPinOpen(false)}>{t('common.cancel')}</Button>
          <Button type="primary" loading={checking} disabled={pin.length !== PIN_LENGTH} onClick={() => void verify()}>
            {t('common.verify')}
          </Button>
        </div>
      </Modal>

      <Modal
        open={createOpen}
        title={t('profile.createProfile')}
        onCancel={() => setCreateOpen(false)}
        onOk={() => form.submit()}
        okButtonProps={{ loading: isLoading }}
        okText={t('common.save')}
        cancelText={t('common.cancel')}
        destroyOnHidden
      >
        <Form form={form} layout="vertical" onFinish={(values) => void create(values)} preserve={false}>
          <Form.Item name="name" label={<span>{t('profile.name')}</span>} rules={profileNameRules(t('validation.required'))}>
            <Input autoFocus placeholder={t('profile.namePlaceholder')} data-testid="profile-name" />
          </Form.Item>
        </Form>
      </Modal>
    </div>
  );
}
