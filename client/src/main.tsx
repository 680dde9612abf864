// Entry point of the client: renders the application shell into #root.
import { render } from 'preact';

function Placeholder() {
  return <div style={{ color: '#39FF88', fontFamily: 'monospace', padding: 16 }}>QU0RVEX Terminal</div>;
}

const root = document.getElementById('root');
if (root) render(<Placeholder />, root);
