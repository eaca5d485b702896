/**
 * The interface's stack without the interface, for the bench's memory floor: React rendering the
 * child home's kind of card with Ant Design in the interface's theme and fonts, its digits changing
 * once a second as the countdown's do. No store, no router, no texts, no calls to the agent.
 */
import '@/lib/immediate';
import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { App as AntApp, Button, ConfigProvider, Layout, Typography } from 'antd';
import { PlayCircleOutlined } from '@ant-design/icons';
import '@/styles/fonts.css';
import '@/styles/global.css';
import { theme } from '@/app/theme';
import { HCard } from '@/components/HCard';
import { CountdownDisplay } from '@/features/timer/components/CountdownDisplay';

function Countdown() {
  const [minutesLeft, setMinutesLeft] = useState(120);
  useEffect(() => {
    const id = setInterval(() => setMinutesLeft((left) => Math.max(0, left - 1 / 60)), 1000);
    return () => clearInterval(id);
  }, []);
  return <CountdownDisplay remainingMinutes={minutesLeft} totalMinutes={120} size="large" showProgress />;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ConfigProvider theme={theme}>
      <AntApp>
        <Layout style={{ minHeight: '100vh' }}>
          <Layout.Content style={{ padding: 48, textAlign: 'center' }}>
            <Typography.Title level={2}>Good afternoon</Typography.Title>
            <HCard look="gradient">
              <Typography.Text type="secondary">Time remaining</Typography.Text>
              <Countdown />
              <Button type="primary" size="large" icon={<PlayCircleOutlined />}>
                Start
              </Button>
            </HCard>
          </Layout.Content>
        </Layout>
      </AntApp>
    </ConfigProvider>
  </StrictMode>,
);
