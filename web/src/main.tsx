import '@/lib/immediate';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import '@/styles/fonts.css';
import '@/i18n';
import '@/styles/global.css';
import { Providers } from '@/app/Providers';
import { AppRoot } from '@/app/AppRoot';

document.addEventListener('contextmenu', (event) => event.preventDefault());

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Providers>
      <BrowserRouter>
        <AppRoot />
      </BrowserRouter>
    </Providers>
  </StrictMode>,
);
