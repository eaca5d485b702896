import type { ReactNode } from 'react';
import { Typography } from 'antd';

/** One line of a settings card: icon, bold title, optional description, control on the right. */
export function SettingRow({ icon, title, description, children }: { icon?: ReactNode; title: string; description?: string; children: ReactNode }) {
  return (
    <div className="setting-row">
      <span className="setting-row-label">
        {icon && <span className="setting-row-icon">{icon}</span>}
        <span>
          <Typography.Text strong>{title}</Typography.Text>
          {description && (
            <div>
              <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                {description}
              </Typography.Text>
            </div>
          )}
        </span>
      </span>
      {children}
    </div>
  );
}
