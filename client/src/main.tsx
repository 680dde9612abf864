// Entry point of the client: renders the application shell into #root, once the browser's locale
// has its texts (a separate chunk for any locale but Portuguese; Portuguese if it cannot load).
import { render } from 'preact';
import { loadLocale } from './link/catalog';
import { pairCodeFromFragment } from './link/pairing';
import { getVault, REFRESH_TOKEN_KEY } from './link/vault';
import { holdTerminalOpening, preloadTerminalModules } from './terminal/chunks';
import { App } from './app/App';
import { startPageLinkExchange } from './app/pageLink';
import { connectWithPairingToken } from './app/useConnection';

const root = document.getElementById('root');
if (root) {
  const linkCode = pairCodeFromFragment(location.hash);
  if (linkCode !== null) {
    // A pairing link leads straight to the terminal (see app/pageLink.ts): its code is exchanged
    // and the connection opened at once. The credential store opens meanwhile (the first
    // operation of a fresh profile creates its database; the new refresh token goes there once
    // the host has accepted the pairing), and the terminal's code, fetched beside this script,
    // runs while the socket opens.
    if (location.origin && location.origin !== 'null') {
      const exchange = startPageLinkExchange(linkCode, location.origin, connectWithPairingToken, {
        pageIsHttps: location.protocol === 'https:',
      });
      // The code is used up: a reload must not offer it again.
      history.replaceState(null, '', location.pathname + location.search);
      void exchange.outcome.catch(() => undefined).then(preloadTerminalModules);
      // The first screen is the terminal, drawn while the host answers; it opens once the host
      // has been asked for the shell: the handshake has the page's thread first, and the shell
      // starts while the terminal opens.
      holdTerminalOpening(exchange.settled);
    } else {
      preloadTerminalModules();
    }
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
