import { Alert, Button, Modal, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import { PinInput } from './PinInput';
import { PIN_LENGTH } from '../pinRules';
import type { ParentPinPrompt } from '../hooks/useParentPinPrompt';
import '@/styles/page.css';

/** The parent PIN that a pause needs when the settings ask for it. */
export function PausePinDialog({ open, prompt, onClose }: { open: boolean; prompt: ParentPinPrompt; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Modal open={open} centered title={t('pin.entry.title')} footer={null} onCancel={onClose} destroyOnHidden>
      <div className="page-center">
        <Typography.Paragraph>{t('child.dashboard.pauseRequiresPin')}</Typography.Paragraph>
        <PinInput value={prompt.pin} error={prompt.wrongPin} label={t('pin.entry.title')} onChange={prompt.change} />
        {prompt.wrongPin && <Alert type="error" message={t('pin.entry.incorrect')} style={{ marginTop: 12 }} />}
        <Button type="primary" block size="large" style={{ marginTop: 16 }} disabled={prompt.pin.length !== PIN_LENGTH} onClick={() => void prompt.submit(prompt.pin)}>
          {t('common.confirm')}
        </Button>
      </div>
    </Modal>
  );
}
