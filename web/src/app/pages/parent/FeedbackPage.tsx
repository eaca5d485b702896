/**
 * "/parent/feedback": a note from the parent to the maker, sent by the agent through the family
 * account. The page checks the message and the address first; the agent answers its own checks
 * with codes that have texts of their own.
 */
import { useState } from 'react';
import { Alert, Button, Input, Rate, Segmented, Typography } from 'antd';
import { HeartOutlined, MailOutlined, SendOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { toast } from '@/lib/toast';
import { FEEDBACK_EMAIL_KEY, readLocal, writeLocal } from '@/lib/browserStorage';
import { useCloudStore } from '@/features/cloud/stores/cloudStore';
import { feedbackApi } from '@/features/feedback/api/feedbackApi';
import { windowApi } from '@/features/window/api/windowApi';
import { HCard } from '@/components/HCard';
import { FeedbackSent } from '@/features/feedback/components/FeedbackSent';
import { FEEDBACK_CATEGORIES, isValidEmail, KNOWN_ERRORS, type Category } from '@/features/feedback/feedbackForm';
import { PageHeading } from './PageHeading';
import './parent.css';
import { untitled } from '@/lib/untitled';

export function FeedbackPage() {
  const { t } = useTranslation();
  const paired = useCloudStore((s) => s.config?.isRegistered === true);
  const [category, setCategory] = useState<Category>('suggestion');
  const [message, setMessage] = useState('');
  const [email, setEmail] = useState(() => readLocal(FEEDBACK_EMAIL_KEY) ?? '');
  const [rating, setRating] = useState(0);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [touched, setTouched] = useState(false);

  const emailValid = isValidEmail(email);
  const canSend = message.trim() !== '' && emailValid && !sending;

  const send = async () => {
    setTouched(true);
    if (message.trim() === '') {
      toast.warning(t('feedback.emptyWarning'));
      return;
    }
    if (!emailValid) {
      toast.warning(t('feedback.errors.invalid_email'));
      return;
    }
    setSending(true);
    try {
      const appVersion = await windowApi.appVersion().catch(() => null);
      await feedbackApi.send({
        category,
        message: message.trim(),
        email: email.trim(),
        rating: rating === 0 ? null : rating,
        appVersion,
      });
      writeLocal(FEEDBACK_EMAIL_KEY, email.trim());
      setSent(true);
      setMessage('');
      setRating(0);
      setCategory('suggestion');
    } catch (error) {
      const code = String(error);
      toast.error(t(KNOWN_ERRORS.includes(code) ? `feedback.errors.${code}` : 'feedback.errors.send_failed'));
    } finally {
      setSending(false);
    }
  };

  const showEmailError = touched && !emailValid;

  return (
    <div className="parent-page" style={{ maxWidth: 720 }}>
      <PageHeading title={t('feedback.title')} />
      <Typography.Text type="secondary" style={{ marginTop: -12 }}>
        {t('feedback.subtitle')}
      </Typography.Text>
      {sent ? (
        <FeedbackSent onAnother={() => setSent(false)} />
      ) : (
        <HCard>
          {!paired && <Alert type="warning" showIcon message={t('feedback.errors.not_paired')} style={{ marginBottom: 16 }} />}
          <Typography.Text strong>{t('feedback.categoryLabel')}</Typography.Text>
          <Segmented
            block
            value={category}
            onChange={(value) => setCategory(value as Category)}
            options={untitled(FEEDBACK_CATEGORIES.map((value) => ({ value, label: t(`feedback.categories.${value}`) })))}
            style={{ margin: '8px 0 16px' }}
          />
          <Typography.Text strong>{t('feedback.messageLabel')}</Typography.Text>
          <Input.TextArea
            value={message}
            onChange={(e) => setMessage(e.target.value)}
            placeholder={t('feedback.messagePlaceholder')}
            autoSize={{ minRows: 5, maxRows: 12 }}
            maxLength={5000}
            showCount
            style={{ margin: '8px 0 24px' }}
          />
          <Typography.Text strong>{t('feedback.emailLabel')}</Typography.Text>
          <Input
            type="email"
            autoComplete="email"
            prefix={<MailOutlined />}
            value={email}
            maxLength={320}
            placeholder={t('feedback.emailPlaceholder')}
            status={showEmailError ? 'error' : undefined}
            onChange={(e) => setEmail(e.target.value)}
            onBlur={() => setTouched(true)}
            style={{ marginTop: 8 }}
          />
          <div style={{ margin: '4px 0 16px', fontSize: 12 }} data-testid="email-hint">
            {showEmailError ? (
              <Typography.Text type="danger">{t('feedback.errors.invalid_email')}</Typography.Text>
            ) : (
              <Typography.Text type="secondary">{t('feedback.emailHint')}</Typography.Text>
            )}
          </div>
          <Typography.Text strong>{t('feedback.ratingLabel')}</Typography.Text>
          <div style={{ margin: '8px 0 24px' }}>
            <Rate value={rating} onChange={setRating} />
          </div>
          <Button
            type="primary"
            size="large"
            block
            icon={<SendOutlined />}
            loading={sending}
            disabled={!canSend || !paired}
            onClick={() => void send()}
          >
            {t('feedback.submit')}
          </Button>
        </HCard>
      )}
      <Typography.Text style={{ color: '#8B7563', textAlign: 'center' }}>
        <HeartOutlined /> {t('feedback.footerNote')}
      </Typography.Text>
    </div>
  );
}
