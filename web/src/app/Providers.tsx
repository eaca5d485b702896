import { useEffect, type ReactNode } from 'react';
import { App as AntApp, ConfigProvider } from 'antd';
import { StyleProvider } from '@ant-design/cssinjs';
import enUS from 'antd/locale/en_US';
import trTR from 'antd/locale/tr_TR';
import { useSettingsStore } from '@/features/settings/stores/settingsStore';
import { bindToastApi } from '@/lib/toast';
import { theme } from './theme';

/** Toasts appear below the 64 px header, never over its buttons (the language choice). */
export const TOAST_TOP = 72;

function ToastBinder() {
  const { message } = AntApp.useApp();
  useEffect(() => {
    bindToastApi(message);
    return () => bindToastApi(null);
  }, [message]);
  return null;
}

/**
 * Theme and the UI kit's own texts, which follow the language setting. The kit writes each
 * component's styles into the document when it first renders; `autoClear` takes them out again once
 * no component uses them, so the parent's pages do not leave 1,500 rules behind on the child's home,
 * where every change of a figure is matched against them.
 */
export function Providers({ children }: { children: ReactNode }) {
  const language = useSettingsStore((s) => s.settings.language);
  return (
    <StyleProvider autoClear>
      <ConfigProvider theme={theme} locale={language === 'en' ? enUS : trTR}>
        <AntApp message={{ top: TOAST_TOP }}>
          <ToastBinder />
          {children}
        </AntApp>
      </ConfigProvider>
    </StyleProvider>
  );
}
