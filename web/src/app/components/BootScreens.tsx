/** What the page shows before the routes: the start-up spinner and the settings error page. */
import './boot.css';

export function BootSpinner() {
  return (
    <div className="boot-backdrop" aria-busy="true">
      <div className="boot-spinner" role="progressbar" />
    </div>
  );
}

export function SettingsErrorPage({ error, onRetry }: { error: string | null; onRetry(): void }) {
  return (
    <div className="boot-backdrop boot-error">
      <h1>Uygulama verileri yüklenemedi</h1>
      <p>{error || 'Ayarlara erişilemiyor. Lütfen uygulamayı yeniden başlatmayı deneyin.'}</p>
      <button type="button" onClick={onRetry}>
        Tekrar Dene
      </button>
    </div>
  );
}
