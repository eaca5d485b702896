/** The dialog in which the child asks for minutes (or changes the open request). */
import { useState } from 'react';
import { Alert, Button, Input, InputNumber, Modal, Space, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import type { ChildRequest } from '@/lib/agentRecords';
import { mapRequestError, requestsApi } from '../api/requestsApi';

export const PRESET_MINUTES = [15, 30, 45, 60] as const;
export const REASON_CHIPS = ['homework', 'finishGame', 'finishVideo'] as const;
export const MAX_MINUTES = 480;
const MAX_REASON = 120;

export function TimeRequestForm({
  open,
  editing,
  zIndex,
  onClose,
  onSent,
  onAnswered,
}: {
  open: boolean;
  editing: ChildRequest | null;
  zIndex?: number;
  onClose(): void;
  onSent(isNew: boolean): void;
  /** The agent answered (either way): the caller reads the state again. */
  onAnswered(): void;
}) {
  const { t } = useTranslation();
  // The caller mounts a fresh form for each opening, so these start from the edited request.
  const [minutes, setMinutes] = useState<number | null>(editing?.requestedMinutes ?? 15);
  const [reason, setReason] = useState(editing?.reason ?? '');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (!minutes || minutes < 1) return;
    const why = reason.trim() || null;
    setBusy(true);
    setError(null);
    try {
      if (editing) await requestsApi.update(editing.id, minutes, why);
      else await requestsApi.create(minutes, why);
      onSent(!editing);
      onClose();
    } catch (failure) {
      setError(t(mapRequestError(failure)));
    } finally {
      setBusy(false);
      onAnswered();
    }
  };

  return (
    <Modal
      open={open}
      centered
      zIndex={zIndex}
      title={t(editing ? 'child.request.editTitle' : 'child.request.formTitle')}
      okText={t(editing ? 'child.request.save' : 'child.request.send')}
      cancelText={t('common.cancel')}
      okButtonProps={{ loading: busy, disabled: !minutes || minutes < 1 }}
      onOk={() => void submit()}
      onCancel={onClose}
      destroyOnHidden
    >
      <Typography.Paragraph strong>{t('child.request.howMuch')}</Typography.Paragraph>
      <Space wrap>
        {PRESET_MINUTES.map((preset) => (
          <Button key={preset} type={minutes === preset ? 'primary' : 'default'} onClick={() => setMinutes(preset)}>
            {t('child.request.minutesOption', { count: preset })}
          </Button>
        ))}
      </Space>
      <Typography.Paragraph style={{ marginTop: 16, marginBottom: 6 }}>{t('child.request.customMinutes')}</Typography.Paragraph>
      <InputNumber
        data-testid="request-minutes"
        min={1}
        max={MAX_MINUTES}
        precision={0}
        value={minutes}
        onChange={(value) => setMinutes(typeof value === 'number' ? Math.min(MAX_MINUTES, Math.floor(value)) : null)}
        addonAfter={t('common.minutes')}
      />
      <Typography.Paragraph strong style={{ marginTop: 16 }}>
        {t('child.request.why')}
      </Typography.Paragraph>
      <Space wrap style={{ marginBottom: 8 }}>
        {REASON_CHIPS.map((chip) => {
          const label = t(`child.request.reasons.${chip}`);
          return (
            <Button key={chip} shape="round" size="small" type={reason === label ? 'primary' : 'default'} onClick={() => setReason(reason === label ? '' : label)}>
              {label}
            </Button>
          );
        })}
      </Space>
      <Input.TextArea
        data-testid="request-reason"
        rows={2}
        maxLength={MAX_REASON}
        value={reason}
        placeholder={t('child.request.reasonPlaceholder')}
        onChange={(event) => setReason(event.target.value)}
      />
      {error && <Alert type="warning" showIcon message={error} style={{ marginTop: 12 }} role="alert" />}
    </Modal>
  );
}
