/**
 * The PIN prompt before the agent may close or quit. A correct PIN opens the agent's parent
 * session, which `quit_app` requires; Cancel after a tray quit from a hidden window hides it again.
 */
import { useState } from 'react';
import { Button, Modal, Typography } from 'antd';
import { useTranslation } from 'react-i18next';
import { PinInput } from '@/features/pin/components/PinInput';
import { PIN_LENGTH } from '@/features/pin/pinRules';
import { useAuthStore } from '@/features/auth/stores/authStore';
import { useTimerStore } from '@/features/timer/stores/timerStore';
import { windowApi } from '@/features/window/api/windowApi';
import { useQuitPromptStore } from './quitPromptStore';

export function QuitPinDialog() {
  const { t } = useTranslation();
  const mode = useQuitPromptStore((s) => s.mode);
  const [pin, setPin] = useState('');
  const [wrong, setWrong] = useState(false);
  const [checking, setChecking] = useState(false);

  const clear = () => {
    setPin('');
    setWrong(false);
  };

  const submit = async (value: string) => {
    setChecking(true);
    const ok = await useAuthStore.getState().verifyPin(value);
    setChecking(false);
    if (!ok) {
      setWrong(true);
      setPin('');
      return;
    }
    useQuitPromptStore.getState().close();
    clear();
    const timer = useTimerStore.getState();
    if (timer.isRunning) await timer.syncToBackend();
    try {
      await windowApi.quitApp();
    } catch (error) {
      console.error('Failed to exit:', error);
    }
  };

  const handleChange = (value: string) => {
    setPin(value);
    if (value.length === PIN_LENGTH && !checking) void submit(value);
  };

  const cancel = () => {
    const prompt = useQuitPromptStore.getState();
    prompt.close();
    clear();
    if (prompt.wasHidden) {
      useQuitPromptStore.setState({ wasHidden: false });
      windowApi.hideWindow().catch(() => undefined);
    }
  };

  return (
    <Modal
      open={mode !== null}
      title={t('pin.entry.title')}
      closable={false}
      maskClosable={false}
      keyboard={false}
      zIndex={10001}
      destroyOnHidden
      footer={
        <Button onClick={cancel} data-testid="quit-cancel">
          {t('common.cancel')}
        </Button>
      }
    >
      <Typography.Paragraph>{t(mode === 'quit' ? 'app.quitRequiresPin' : 'app.closeRequiresPin')}</Typography.Paragraph>
      <PinInput value={pin} onChange={handleChange} error={wrong} disabled={checking} label={t('pin.entry.title')} />
      {wrong && (
        <Typography.Paragraph type="danger" style={{ marginTop: 12, textAlign: 'center' }} role="alert">
          {t('pin.entry.incorrect')}
        </Typography.Paragraph>
      )}
    </Modal>
  );
}
