import { Badge, Button, Space, Typography } from 'antd';
import { ClockCircleOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import dayjs from 'dayjs';
import type { ChildRequest } from '@/lib/agentRecords';
import { HCard } from '@/components/HCard';

export function RequestsCard({ requests, onAnswer }: { requests: ChildRequest[]; onAnswer(request: ChildRequest, approved: boolean): void }) {
  const { t } = useTranslation();
  if (requests.length === 0) return null;
  return (
    <HCard
      title={
        <Space>
          {t('parent.requests.title')}
          <Badge count={requests.length} />
        </Space>
      }
    >
      <Space direction="vertical" style={{ width: '100%' }}>
        {requests.map((request) => (
          <div
            key={request.id}
            data-testid={`request-${request.id}`}
            style={{ background: '#FFF5EC', border: '1px solid #FFE8D5', borderRadius: 12, padding: 12, display: 'flex', gap: 12, alignItems: 'center' }}
          >
            <ClockCircleOutlined style={{ color: '#F26C2A', fontSize: 20 }} />
            <div style={{ flex: 1, minWidth: 0 }}>
              <Typography.Text strong>
                {t('parent.requests.requestedMinutes', { count: request.requestedMinutes })}
              </Typography.Text>
              {request.reason && (
                <div>
                  {t('child.request.reasonLabel')}: {request.reason}
                </div>
              )}
              <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                {dayjs(request.createdAt).format('HH:mm')}
              </Typography.Text>
            </div>
            <Button type="primary" onClick={() => onAnswer(request, true)}>
              {t('parent.requests.approve')}
            </Button>
            <Button onClick={() => onAnswer(request, false)}>{t('parent.requests.reject')}</Button>
          </div>
        ))}
      </Space>
    </HCard>
  );
}
