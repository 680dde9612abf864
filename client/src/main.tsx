// Entry point of the client: renders the application shell into #root, once the browser's locale
// has its texts (a separate chunk for any locale but Portuguese; Portuguese if it cannot load).
import { render } from 'preact';
import { loadLocale } from './link/catalog';
import { pairCodeFromFragment } from './link/pairing';
import { getVault, REFRESH_TOKEN_KEY } from './link/vault';
import { preloadTerminalModules } from './terminal/chunks';
import { App } from './app/App';

const root = document.getElementById('root');
if (root) {
  // A pairing link leads straight to the terminal: its code comes meanwhile, and the browser's
  // credential store opens (pairing reads the saved refresh token before it opens the socket;
  // the first read of a fresh profile creates the database, a few hundred milliseconds).
  if (pairCodeFromFragment(location.hash) !== null) {
    preloadTerminalModules();
    void getVault().get(REFRESH_TOKEN_KEY);
  }
  // A pairing link opened in a tab that already shows the client changes only the fragment: the
  // page starts again so that the link pairs as it does in a fresh tab.
  window.addEventListener('hashchange', () => {
    if (pairCodeFromFragment(location.hash) !== null) location.reload();
  });
  void loadLocale()
    .catch((error: unknown) => console.warn('[App] locale texts unavailable:', error))
    .then(() => render(<App />, root));
}
