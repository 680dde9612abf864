// The console screens, each loaded as its own script chunk the first time it is opened, so the
// main script carries only the pairing screen and the terminal.
import type { ComponentType } from 'preact';
import { lazy, Suspense } from '../ui/kit';
import type { Workspace } from '../link/protocol';
import { theme } from '../theme';
import { StyleSheet, View } from '../ui';
import { LoadBoundary } from './LoadBoundary';
import type { ScreenId } from './useScreenState';

const FleetScreen = lazy(() => import('../console/FleetScreen').then((module) => ({ default: module.FleetScreen })));
const KeysScreen = lazy(() => import('../console/KeysScreen').then((module) => ({ default: module.KeysScreen })));
const LifeScreen = lazy(() => import('../console/LifeScreen').then((module) => ({ default: module.LifeScreen })));
const UsageScreen = lazy(() => import('../console/UsageScreen').then((module) => ({ default: module.UsageScreen })));
const WorkspacesScreen = lazy(() =>
  import('../console/WorkspacesScreen').then((module) => ({ default: module.WorkspacesScreen })),
);
export const CockpitScreen: ComponentType<{ onBack?: () => void }> = lazy(() =>
  import('../console/CockpitScreen').then((module) => ({ default: module.CockpitScreen })),
);
export const ViralCardScreen: ComponentType<{ visible: boolean; data: unknown; onClose: () => void }> = lazy(() =>
  import('../console/ViralCardScreen').then((module) => ({ default: module.ViralCardScreen })),
) as ComponentType<{ visible: boolean; data: unknown; onClose: () => void }>;

/** The plain background shown for the moment a screen's chunk is loading. */
export function ScreenLoading() {
  return <View style={styles.loading} testID="screen-loading" />;
}

export interface ConsoleScreenProps {
  screen: ScreenId;
  onBack: () => void;
  onOpenWorkspace: (workspace: Workspace) => void;
  onReattach: (sessionId: string) => void;
}

export function ConsoleScreen(props: ConsoleScreenProps) {
  let screen;
  switch (props.screen) {
    case 'keys':
      screen = <KeysScreen onBack={props.onBack} />;
      break;
    case 'workspaces':
      screen = <WorkspacesScreen onBack={props.onBack} onOpenWorkspace={props.onOpenWorkspace} />;
      break;
    case 'fleet':
      screen = <FleetScreen onBack={props.onBack} onReattach={props.onReattach} />;
      break;
    case 'usage':
      screen = <UsageScreen onBack={props.onBack} />;
      break;
    default:
      screen = <LifeScreen onBack={props.onBack} />;
  }
  return (
    <LoadBoundary key={props.screen}>
      <Suspense fallback={<ScreenLoading />}>{screen}</Suspense>
    </LoadBoundary>
  );
}

const styles = StyleSheet.create({
  loading: { flex: 1, backgroundColor: theme.legacy.bgCanvas },
});
