import type { ReactNode } from 'react';
import { Button, Space, Typography } from 'antd';
import { ArrowLeftOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router';
import { paths } from '@/config/paths';

/** The top line of a parent page: back to the dashboard, the heading, and what sits on its right. */
export function PageHeading({ title, icon, extra }: { title: string; icon?: ReactNode; extra?: ReactNode }) {
  const navigate = useNavigate();
  return (
    <div className="parent-heading">
      <Space size={8} align="center">
        <Button type="text" icon={<ArrowLeftOutlined />} aria-label="back" onClick={() => navigate(paths.parent.dashboard)} />
        {icon}
        <Typography.Title level={3} style={{ margin: 0 }}>
          {title}
        </Typography.Title>
      </Space>
      {extra}
    </div>
  );
}
