/** Catches render failures anywhere below it and offers a reload. Fixed Turkish texts. */
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Button, Space } from 'antd';
import { clearAllStorage } from '@/lib/browserStorage';
import { pageLoad } from '@/lib/pageLoad';
import { HCard } from '@/components/HCard';

interface State {
  error: Error | null;
  componentStack: string | null;
}

export class ErrorScreen extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, componentStack: null };

  static getDerivedStateFromError(error: Error): Partial<State> {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error('Uncaught error:', error, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? null });
  }

  render() {
    const { error, componentStack } = this.state;
    if (!error) return this.props.children;
    return (
      <div style={{ minHeight: '100vh', display: 'flex', alignItems: 'center', justifyContent: 'center', padding: 24 }}>
        <HCard style={{ maxWidth: 640, width: '100%' }}>
          <h2 style={{ marginTop: 0 }}>Bir şeyler ters gitti</h2>
          <p>Uygulama beklenmedik bir hatayla karşılaştı. Tekrar yükleyince genelde geçer.</p>
          <pre
            data-testid="error-details"
            style={{ background: '#fdecec', color: '#b42318', padding: 12, borderRadius: 12, whiteSpace: 'pre-wrap', maxHeight: 240, overflow: 'auto' }}
          >
            {String(error?.message ?? error)}
            {componentStack ? `\n${componentStack}` : ''}
          </pre>
          <Space>
            <Button type="primary" onClick={() => pageLoad.reload()}>
              Yeniden yükle
            </Button>
            <Button
              onClick={() => {
                clearAllStorage();
                pageLoad.reload();
              }}
            >
              Önbelleği temizle ve yükle
            </Button>
          </Space>
        </HCard>
      </div>
    );
  }
}
