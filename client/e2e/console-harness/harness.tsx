// Test-only page: mounts one console screen with the real session store, connected to the
// scripted host named in the query ("?screen=fleet&ws=ws://..."). Never part of the served tree.
import { render } from 'preact';
import { loadLocale } from '../../src/link/catalog';
import { useSessionStore } from '../../src/link/sessionStore';
import { getVault, type WebVault } from '../../src/link/vault';
import { debugState, formatDebugLine } from '../../src/link/debugState';
import { CockpitScreen } from '../../src/console/CockpitScreen';
import { FleetScreen } from '../../src/console/FleetScreen';
import { KeysScreen } from '../../src/console/KeysScreen';
import { LifeScreen } from '../../src/console/LifeScreen';
import { UsageScreen } from '../../src/console/UsageScreen';
import { ViralCardScreen } from '../../src/console/ViralCardScreen';
import { WorkspacesScreen } from '../../src/console/WorkspacesScreen';

// The page's locale texts first, as the client's entry point does.
await loadLocale();

declare global {
  interface Window {
    /** What the screen handed back through its callbacks, for the test to read. */
    consoleEvents: Array<{ event: string; detail?: unknown }>;
    /** Opens the connection now ("&connect=later" holds it back). */
    connectNow: () => void;
    /** Ends the connection from the client's side. */
    disconnectNow: () => void;
    /** Types of the host messages the page has dispatched, in order. */
    dispatched: string[];
    /** Unmounts the screen and mounts it again, as leaving and reopening it does. */
    remount: () => void;
    /** Everything of the page a secret must never reach besides its own field and message. */
    exposedTexts: () => string[];
    harnessVault: WebVault;
  }
}
window.consoleEvents = [];
window.dispatched = [];
useSessionStore.getState().addGenericListener((message) => {
  const type = (message as { type?: unknown } | null)?.type;
  window.dispatched.push(typeof type === 'string' ? type : '?');
});
const record = (event: string, detail?: unknown) => window.consoleEvents.push({ event, detail });

function ShareCardHost() {
  const data = useSessionStore((state) => state.viralCardData);
  return (
    <ViralCardScreen
      visible={data !== null}
      data={data}
      onClose={() => {
        record('close');
        useSessionStore.getState().setViralCardData(null);
      }}
    />
  );
}

function Screen(props: { name: string }) {
  const onBack = () => record('back');
  switch (props.name) {
    case 'fleet':
      return <FleetScreen onBack={onBack} />;
    case 'workspaces':
      return <WorkspacesScreen onBack={onBack} onOpenWorkspace={(workspace) => record('open', workspace)} />;
    case 'cockpit':
      return <CockpitScreen onBack={onBack} />;
    case 'usage':
      return <UsageScreen onBack={onBack} />;
    case 'keys':
      return <KeysScreen onBack={onBack} />;
    case 'life':
      return <LifeScreen onBack={onBack} />;
    case 'share':
      return <ShareCardHost />;
    default:
      return <p>unknown screen</p>;
  }
}

const query = new URLSearchParams(location.search);
const wsUrl = query.get('ws');
window.connectNow = () => {
  if (!wsUrl) return;
  useSessionStore.getState().setPairingToken('harness-token');
  useSessionStore.getState().connect(wsUrl, 'harness-token');
};
window.disconnectNow = () => useSessionStore.getState().disconnect();
if (query.get('auth') !== 'host') {
  // The scripted host runs no handshake unless a test answers it ("auth=host"): each connection
  // counts as authenticated as soon as it is up, as a live client's is when a screen opens.
  let previous = useSessionStore.getState().connectionState;
  useSessionStore.subscribe((state) => {
    const opened = state.connectionState === 'connected' && previous !== 'connected';
    previous = state.connectionState;
    if (opened && !state.authenticated) useSessionStore.setState({ authenticated: true });
  });
}
if (query.get('connect') !== 'later') window.connectNow();
const root = document.getElementById('root');
const mount = () => {
  if (root) render(<Screen name={query.get('screen') ?? ''} />, root);
};
window.remount = () => {
  if (root) render(null, root);
  mount();
};
window.harnessVault = getVault();
window.exposedTexts = () => [
  document.title,
  location.href,
  formatDebugLine(debugState),
  JSON.stringify(debugState),
  ...useSessionStore.getState().lines.map((line) => line.text),
];
if (query.get('mount') === 'connected') {
  // Opens the screen the way a user does from a live client: once the connection is up.
  const stop = useSessionStore.subscribe((state) => {
    if (state.connectionState !== 'connected') return;
    stop();
    mount();
  });
} else {
  mount();
}
