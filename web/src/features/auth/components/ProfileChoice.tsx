import { Avatar, Button, Typography } from 'antd';
import { TeamOutlined, UserOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import type { LocalProfile } from '@/lib/agentRecords';
import { colors } from '@/styles/colors';
import { HCard } from '@/components/HCard';
import { useAuthStore } from '../stores/authStore';

/** One profile to choose on the profile page. */
export function ProfileTile({ profile, onChoose }: { profile: LocalProfile; onChoose(): void }) {
  return (
    <button type="button" className="profile-tile" onClick={onChoose} data-testid="profile-tile">
      <span className="profile-avatar">
        {profile.avatarUrl ? (
          <Avatar size={120} src={profile.avatarUrl} />
        ) : (
          <Avatar size={120} icon={<UserOutlined />} style={{ background: colors.primary, border: '4px solid #fff' }} />
        )}
        {profile.pinHash && <span className="profile-locked">Locked</span>}
      </span>
      <span className="profile-name">{profile.name}</span>
    </button>
  );
}

/** A device whose family has no child profile yet: the way to look again, or to the parent. */
export function NoProfilesCard({ onParent }: { onParent(): void }) {
  const { t } = useTranslation();
  const isLoading = useAuthStore((s) => s.isLoading);
  return (
    <HCard look="glass" style={{ maxWidth: 480, margin: '80px auto 0' }}>
      <div className="page-center">
        <div className="page-icon-tile">
          <TeamOutlined />
        </div>
        <Typography.Title level={4}>{t('profile.noProfilesTitle')}</Typography.Title>
        <Typography.Paragraph type="secondary">{t('profile.noProfilesDesc')}</Typography.Paragraph>
        <div className="card-actions">
          <Button type="primary" loading={isLoading} onClick={() => void useAuthStore.getState().loadProfiles()}>
            {t('common.refresh')}
          </Button>
          <Button onClick={onParent}>{t('common.parentMode')}</Button>
        </div>
      </div>
    </HCard>
  );
}
