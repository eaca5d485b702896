import { useState } from 'react';
import { Avatar, Button, Form, Input, Modal, Popconfirm, Typography } from 'antd';
import { CheckCircleFilled, DeleteOutlined, PlusOutlined, UserOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { profileNameRules } from '@/features/auth/profileName';
import { agentErrorKey } from '@/lib/agentErrors';
import { HCard } from '@/components/HCard';
import type { LocalProfile } from '@/lib/agentRecords';

const SELECTED = '#F26C2A';

/**
 * The profiles in the order the card first showed them, a new one last: the agent lists them by
 * name, and a tile must not change owner under the pointer (its delete button with it).
 */
function useSteadyOrder(profiles: LocalProfile[]): LocalProfile[] {
  const [order, setOrder] = useState<string[]>([]);
  const ids = profiles.map((profile) => profile.id);
  const kept = order.filter((id) => ids.includes(id));
  const next = [...kept, ...ids.filter((id) => !kept.includes(id))];
  if (next.join('\n') !== order.join('\n')) setOrder(next);
  return next.map((id) => profiles.find((profile) => profile.id === id)!);
}

export function ProfilesCard({ selectedProfileId, onSelect }: { selectedProfileId: string | null; onSelect(id: string): void }) {
  const { t } = useTranslation();
  const profiles = useSteadyOrder(useAuthStore((s) => s.profiles));
  const isLoading = useAuthStore((s) => s.isLoading);
  const [createOpen, setCreateOpen] = useState(false);
  const [form] = Form.useForm<{ name: string }>();
  const selected = profiles.find((p) => p.id === selectedProfileId);

  const remove = async (id: string) => {
    try {
      await useAuthStore.getState().deleteProfile(id);
      toast.success(t('profile.deleted'));
    } catch (error) {
      console.error('Failed to delete profile:', error);
      toast.error(t('errors.generic'));
    }
  };

  const create = async ({ name }: { name: string }) => {
    try {
      await useAuthStore.getState().createProfile(name);
      setCreateOpen(false);
      form.resetFields();
      toast.success(t('profile.created'));
    } catch (error) {
      console.error('Failed to create profile:', error);
      toast.error(t(agentErrorKey(error)));
    }
  };

  const title = `${t('profile.title')}${selected ? ` - ${t('profile.editingSettings')}: ${selected.name}` : ''}`;

  return (
    <HCard title={title}>
      <Typography.Paragraph type="secondary">
        {t('profile.selectToEdit')} {t('profile.selectLogsIn')}
      </Typography.Paragraph>
      <div style={{ display: 'flex', gap: 12, flexWrap: 'wrap' }}>
        {profiles.map((profile) => {
          const isSelected = profile.id === selectedProfileId;
          return (
            <div
              key={profile.id}
              role="button"
              tabIndex={0}
              data-testid={`profile-${profile.id}`}
              aria-pressed={isSelected}
              onClick={() => onSelect(profile.id)}
              onKeyDown={(e) => e.key === 'Enter' && onSelect(profile.id)}
              style={{ minWidth: 80, padding: 8, textAlign: 'center', position: 'relative', cursor: 'pointer', borderRadius: 12 }}
            >
              <span onClick={(e) => e.stopPropagation()} style={{ position: 'absolute', top: 0, right: 0 }}>
                <Popconfirm
                  title={t('profile.deleteConfirmTitle', { name: profile.name })}
                  description={t('profile.deleteConfirmDesc')}
                  okText={t('common.yes')}
                  cancelText={t('common.no')}
                  onConfirm={() => remove(profile.id)}
                >
                  <Button type="text" danger size="small" icon={<DeleteOutlined />} aria-label={`delete ${profile.name}`} />
                </Popconfirm>
              </span>
              <Avatar
                size={56}
                src={profile.avatarUrl || undefined}
                icon={profile.avatarUrl ? undefined : <UserOutlined />}
                style={{ border: isSelected ? `2px solid ${SELECTED}` : undefined }}
              />
              <div style={{ fontWeight: isSelected ? 700 : 400, marginTop: 4 }}>{profile.name}</div>
              {isSelected && <CheckCircleFilled style={{ color: SELECTED }} />}
            </div>
          );
        })}
        <Button type="dashed" style={{ width: 80, height: 80 }} icon={<PlusOutlined />} onClick={() => setCreateOpen(true)}>
          {t('common.add')}
        </Button>
      </div>
      <Modal
        open={createOpen}
        title={t('profile.createProfile')}
        okButtonProps={{ loading: isLoading }}
        onOk={() => form.submit()}
        onCancel={() => setCreateOpen(false)}
        forceRender
      >
        <Form form={form} layout="vertical" onFinish={(values) => void create(values)}>
          <Form.Item name="name" label={<span>{t('profile.name')}</span>} rules={profileNameRules(t('validation.required'))}>
            <Input placeholder={t('profile.namePlaceholder')} data-testid="profile-name" />
          </Form.Item>
        </Form>
      </Modal>
    </HCard>
  );
}
