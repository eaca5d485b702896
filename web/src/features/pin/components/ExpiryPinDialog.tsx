import { Button, Modal, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import { PinInput } from './PinInput';
import { PIN_LENGTH } from '../pinRules';
import type { ParentPinPrompt } from '../hooks/useParentPinPrompt';
import '@/styles/page.css';

interface Props {
  open: boolean;
  layer: number;
  prompt: ParentPinPrompt;
  onCancel: () => void;
}

/** The parent's PIN over the expiry screen; only Cancel closes it. */
export function ExpiryPinDialog({ open, layer, prompt, onCancel }: Props) {
  const { t } = useTranslation();
  return (
    <Modal open={open} centered title={t('pin.entry.title')} footer={null} zIndex={layer} maskClosable={false} keyboard={false} onCancel={onCancel} destroyOnHidden>
      <div className="page-center">
        <Typography.Paragraph>{t('pin.entry.description')}</Typography.Paragraph>
        <PinInput value={prompt.pin} error={prompt.wrongPin} label={t('pin.entry.title')} onChange={prompt.change} />
        {prompt.wrongPin && <div className="pin-error" role="alert">{t('pin.entry.incorrect')}</div>}
        <Button type="primary" block size="large" style={{ marginTop: 16 }} disabled={prompt.pin.length !== PIN_LENGTH} onClick={() => void prompt.submit(prompt.pin)}>
          {t('common.confirm')}
        </Button>
      </div>
    </Modal>
  );
}
