// The application shell: decides what the window shows. The pairing home while not connected;
// once connected the terminal, with the cockpit or a console screen in front of it when chosen.
// The terminal stays mounted (hidden) behind those, so coming back shows the same lines.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { useCockpitStore } from '../console/cockpitStore';
import { pairCodeFromFragment } from '../link/pairing';
import type { Workspace } from '../link/protocol';
import { useSessionStore } from '../link/sessionStore';
import { preloadTerminalModules } from '../terminal/chunks';
import { StyleSheet, View } from '../ui';
import { CockpitScreen, ConsoleScreen, ScreenLoading, ViralCardScreen } from './ConsoleScreens';
import { LoadBoundary } from './LoadBoundary';
import { onPageLinkPhase, pageLinkPhase } from './pageLink';
import { PairingHome } from './PairingHome';
import { TerminalScreen } from './TerminalScreen';
import { useAlerts } from './useAlerts';
import { useConnection } from './useConnection';
import { useDeepLinks } from './useDeepLinks';
import { CONSOLE_SCREENS, useScreenState } from './useScreenState';
import { lazy, Suspense, useSyncExternalStore } from '../ui/kit';

// Alerts are rare: the dialog's code is fetched the first time one arrives.
const AlertDialog = lazy(() => import('./dialogs').then((module) => ({ default: module.AlertDialog })));

function leaveCockpit(): void {
  useCockpitStore.getState().setCockpitMode(false);
}

export function Shell() {
  const cockpitMode = useCockpitStore((state) => state.cockpitMode);
  const screens = useScreenState();
  const connection = useConnection();
  const { pairLink, pairLinkDone } = useDeepLinks(() => screens.setScreen('pairing'));

  const connectionState = useSessionStore((state) => state.connectionState);
  // A pairing link (the page's own "#pair=" or the desktop's) or a connection coming up leads to
  // the terminal: its chunks load meanwhile.
  // (The pairing screen takes the fragment off the address once it has read it.)
  const [openedByPairLink] = useState(() => pairCodeFromFragment(location.hash) !== null);
  useEffect(() => {
    if (openedByPairLink || pairLink !== null || connectionState !== 'disconnected') preloadTerminalModules();
  }, [pairLink !== null, connectionState]);

  const consoleShown = CONSOLE_SCREENS.includes(screens.screen);
  // A connection that just opened shows the terminal in this very render: the connection's own
  // state follows in an effect, and the pairing home must not be drawn once more meanwhile. The
  // page's own pairing link shows it while its connection comes up.
  const linkPending = useSyncExternalStore(onPageLinkPhase, pageLinkPhase) === 'pending';
  const terminalMounted = (connection.terminalShown || connectionState === 'connected' || linkPending) && pairLink === null;
  const cockpitShown = terminalMounted && !consoleShown && cockpitMode;
  const terminalViewShown = terminalMounted && !consoleShown && !cockpitMode;
  const alerts = useAlerts(terminalViewShown);

  const { setScreen, setHeaderContext, back } = screens;
  const openWorkspace = useCallback((workspace: Workspace) => {
    setHeaderContext({ cwd: workspace.cwd, cli: workspace.cli });
    setScreen('pairing');
  }, []);
  const reattach = useCallback((sessionId: string) => {
    useSessionStore.getState().switchSession(sessionId);
    leaveCockpit();
    setScreen('pairing');
  }, []);
  const disconnect = useCallback(() => {
    connection.disconnect(true);
    setHeaderContext(null);
  }, []);

  return (
    <View style={styles.shell}>
      {terminalMounted && (
        <TerminalScreen
          active={terminalViewShown}
          banner={connection.banner}
          onRetryNow={connection.retryNow}
          onTakeBack={connection.takeBack}
          title={screens.headerContext?.cli || 'Terminal'}
          widthMode={screens.widthMode}
          onToggleWidthMode={screens.toggleWidthMode}
          onOpenScreen={setScreen}
          onShowShareCard={alerts.setShareCard}
          onDisconnect={disconnect}
        />
      )}
      {consoleShown && (
        <ConsoleScreen screen={screens.screen} onBack={back} onOpenWorkspace={openWorkspace} onReattach={reattach} />
      )}
      {cockpitShown && (
        <LoadBoundary>
          <Suspense fallback={<ScreenLoading />}>
            <CockpitScreen onBack={leaveCockpit} />
          </Suspense>
        </LoadBoundary>
      )}
      {!terminalMounted && !consoleShown && (
        <PairingHome
          onConnect={connection.connectFromPairing}
          pairLink={pairLink}
          onPairLinkDone={pairLinkDone}
          onOpen={setScreen}
        />
      )}
      {terminalViewShown && (
        <>
          {alerts.currentAlert !== null && (
            <Suspense fallback={null}>
              <AlertDialog alert={alerts.currentAlert} onAnswer={alerts.answerAlert} />
            </Suspense>
          )}
          {alerts.shareCard !== null && (
            <Suspense fallback={null}>
              <ViralCardScreen visible data={alerts.shareCard} onClose={() => alerts.setShareCard(null)} />
            </Suspense>
          )}
        </>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  shell: { flex: 1, minHeight: 0, position: 'relative' },
});
