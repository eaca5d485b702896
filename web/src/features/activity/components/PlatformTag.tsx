import { Tag } from 'antd';
import { DesktopOutlined, WindowsOutlined } from '@ant-design/icons';

/**
 * The platform an application runs on, as the parent knows it. The agent's own applications carry
 * the wire value "macos", which the backend relies on; on this computer they are Linux ones.
 */
export function platformLabel(platform: string): string {
  if (platform === 'macos' || platform === 'linux') return 'Linux';
  if (platform === 'windows') return 'Windows';
  return platform;
}

export function PlatformTag({ platform }: { platform: string | null | undefined }) {
  if (!platform) return <span>—</span>;
  const icon = platform === 'windows' ? <WindowsOutlined /> : <DesktopOutlined />;
  return <Tag icon={icon}>{platformLabel(platform)}</Tag>;
}

