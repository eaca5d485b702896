import type { ReactNode } from 'react';
import { Button, Steps, Typography } from 'antd';
import { ClockCircleOutlined, CloudSyncOutlined, LineChartOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { HCard } from '@/components/HCard';

export const SLIDES: Array<{ title: string; description: string; colour: string; icon: ReactNode }> = [
  { title: 'onboarding.features.timeControl', description: 'onboarding.features.timeControlDesc', colour: '#4ade80', icon: <ClockCircleOutlined /> },
  { title: 'onboarding.features.activity', description: 'onboarding.features.activityDesc', colour: '#60a5fa', icon: <LineChartOutlined /> },
  { title: 'onboarding.features.remote', description: 'onboarding.features.remoteDesc', colour: '#f472b6', icon: <CloudSyncOutlined /> },
];

/** The three slides of a new family's road; Back before the first leaves, Next after the last goes on. */
export function FeatureSlides({ slide, onSlide, onLeave, onDone }: { slide: number; onSlide(slide: number): void; onLeave(): void; onDone(): void }) {
  const { t } = useTranslation();
  return (
    <HCard look="glass">
      <Steps size="small" current={slide} items={SLIDES.map(() => ({}))} style={{ marginBottom: 24 }} />
      {/* Every slide takes the same cell, the others unseen, so the buttons below keep their place. */}
      <div className="feature-slides">
        {SLIDES.map((item, index) => (
          <div key={item.title} className="feature-slide" aria-hidden={index !== slide} style={{ visibility: index === slide ? 'visible' : 'hidden' }}>
            <div className="feature-icon" style={{ color: item.colour, background: `${item.colour}22` }}>
              {item.icon}
            </div>
            <Typography.Title level={4}>{t(item.title)}</Typography.Title>
            <Typography.Paragraph type="secondary">{t(item.description)}</Typography.Paragraph>
          </div>
        ))}
      </div>
      <div className="feature-dots">
        {SLIDES.map((item, index) => (
          <button
            key={item.title}
            type="button"
            aria-label={t(item.title)}
            className={index === slide ? 'feature-dot feature-dot--current' : 'feature-dot'}
            onClick={() => onSlide(index)}
          />
        ))}
      </div>
      <div className="card-actions">
        <Button onClick={() => (slide === 0 ? onLeave() : onSlide(slide - 1))}>{t('common.back')}</Button>
        <Button type="primary" onClick={() => (slide === SLIDES.length - 1 ? onDone() : onSlide(slide + 1))}>
          {t('common.next')}
        </Button>
      </div>
    </HCard>
  );
}
