// Entry point of the client: renders the application shell into #root, once the browser's locale
// has its texts (a separate chunk for any locale but Portuguese; Portuguese if it cannot load).
import { render } from 'preact';
import { loadLocale } from './link/catalog';
import { App } from './app/App';

const root = document.getElementById('root');
if (root) {
  void loadLocale()
    .catch((error: unknown) => console.warn('[App] locale texts unavailable:', error))
    .then(() => render(<App />, root));
}
