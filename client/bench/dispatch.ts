// Benchmark of the output hot path: 20,000 `output` frames of 1 KiB each through
// dispatchHostMessage with a no-op output handler, against JSON.parse of the same frames as the
// floor (no dispatcher can be cheaper than parsing). Budget: within 3x of the floor.
// Run by scripts/bench/bench-dispatch.
import { dispatchHostMessage, useSessionStore } from '../src/link/sessionStore';

const FRAME_COUNT = 20_000;
const DATA_LENGTH = 1024;
// Best of many short rounds: on a shared machine, preemption only ever adds time, so the fastest
// round of each path is the closest to its own cost.
const ROUNDS = 15;
const BUDGET = 3;

/** 1 KiB of terminal output: coloured text with line breaks, different in every frame. */
function outputData(index: number): string {
  const line = `\u001b[32muser@host\u001b[0m:\u001b[34m~/project\u001b[0m$ make -j2 target-${index}\r\n`;
  let data = '';
  while (data.length < DATA_LENGTH) data += line;
  return data.slice(0, DATA_LENGTH);
}

function best(values: number[]): number {
  return Math.min(...values);
}

export function run(): boolean {
  const frames: string[] = [];
  for (let index = 0; index < FRAME_COUNT; index += 1) {
    frames.push(JSON.stringify({ type: 'output', data: outputData(index), session_id: 'bench-session' }));
  }
  const totalBytes = frames.reduce((sum, frame) => sum + frame.length, 0);

  // The dispatcher writes one diagnostics warning per output; a console sink's own speed (a
  // terminal, a pipe, the browser's devtools) is not the dispatcher's, so the line is formatted
  // but not written.
  const consoleWarn = console.warn;
  console.warn = () => {};
  let written = 0;
  useSessionStore.getState().setRawOutputHandler((data) => {
    written += data.length;
  });

  let parsedSink = 0;
  const floor = () => {
    const started = performance.now();
    for (let index = 0; index < frames.length; index += 1) {
      const message = JSON.parse(frames[index]) as { data: string };
      parsedSink += message.data.length;
    }
    return performance.now() - started;
  };
  const dispatch = () => {
    const started = performance.now();
    for (let index = 0; index < frames.length; index += 1) dispatchHostMessage(frames[index]);
    return performance.now() - started;
  };

  // Warm both paths up, then alternate so that both see the same machine state.
  floor();
  dispatch();
  const floorTimes: number[] = [];
  const dispatchTimes: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    floorTimes.push(floor());
    dispatchTimes.push(dispatch());
  }
  console.warn = consoleWarn;

  const floorMs = best(floorTimes);
  const dispatchMs = best(dispatchTimes);
  const rate = (ms: number) => (FRAME_COUNT / ms) * 1000;
  const megabytes = (ms: number) => totalBytes / 1024 / 1024 / (ms / 1000);
  const ratio = dispatchMs / floorMs;
  const lines = useSessionStore.getState().lines.length;
  console.log(`frames: ${FRAME_COUNT} output frames of ${DATA_LENGTH} characters (${(totalBytes / 1024 / 1024).toFixed(1)} MiB of JSON), best of ${ROUNDS} rounds`);
  console.log(`floor    JSON.parse           ${rate(floorMs).toFixed(0).padStart(8)} frames/s ${megabytes(floorMs).toFixed(1).padStart(7)} MiB/s  (${floorMs.toFixed(1)} ms)`);
  console.log(`measured dispatchHostMessage  ${rate(dispatchMs).toFixed(0).padStart(8)} frames/s ${megabytes(dispatchMs).toFixed(1).padStart(7)} MiB/s  (${dispatchMs.toFixed(1)} ms)`);
  console.log(`ratio    ${ratio.toFixed(2)}x the floor (budget ${BUDGET}x): ${ratio <= BUDGET ? 'within budget' : 'OVER BUDGET'}`);
  if (parsedSink === 0 || written === 0 || lines !== 501) throw new Error('benchmark did not exercise the paths');
  return ratio <= BUDGET;
}
