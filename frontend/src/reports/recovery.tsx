// The recovery screen that replaces a page, or the whole window, when
// rendering fails.

import { Component, type ComponentChildren } from "preact";
import { Button, StateFrame } from "../ui/primitives";
import { reportBoundaryError } from "./reporting";

export interface RecoveryBoundaryProps {
  children?: ComponentChildren;
  resetKey: unknown;
  onQuit?: () => void;
  onError?: (error: Error) => void;
}

interface RecoveryBoundaryState {
  error: Error | null;
  key: unknown;
}

export class RecoveryBoundary extends Component<RecoveryBoundaryProps, RecoveryBoundaryState> {
  constructor(props: RecoveryBoundaryProps) {
    super(props);
    this.state = { error: null, key: props.resetKey };
  }

  static override getDerivedStateFromProps(
    props: RecoveryBoundaryProps,
    state: RecoveryBoundaryState,
  ): Partial<RecoveryBoundaryState> | null {
    return props.resetKey !== state.key ? { error: null, key: props.resetKey } : null;
  }

  override componentDidCatch(thrown: unknown): void {
    const error = thrown instanceof Error ? thrown : new Error(String(thrown));
    this.setState({ error });
    reportBoundaryError(error);
    this.props.onError?.(error);
  }

  override render() {
    if (!this.state.error) return this.props.children;
    const { onQuit } = this.props;
    const frame = (
      <StateFrame alert title="Something went wrong" body="Vantor Games could not show this page. Reload to try again.">
        <Button tone="primary" onClick={() => window.location.reload()}>
          Reload
        </Button>
        {onQuit && <Button onClick={onQuit}>Quit Vantor Games</Button>}
      </StateFrame>
    );
    return onQuit ? <div class="recovery-screen">{frame}</div> : frame;
  }
}

export function PageRegion({
  route,
  onError,
  children,
}: {
  route: unknown;
  onError?: (error: Error) => void;
  children?: ComponentChildren;
}) {
  return (
    <main id="main-content" class="content" tabIndex={-1}>
      <RecoveryBoundary resetKey={route} onError={onError}>
        {children}
      </RecoveryBoundary>
    </main>
  );
}
