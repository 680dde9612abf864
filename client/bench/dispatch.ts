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

/**
 * Runs `work` once and records its wall time and the process's CPU time (all threads, so the
 * garbage collector's helpers count). On a shared machine the CPU time leaves out the time the
 * process waited for a core, which wall time cannot.
 */
function timeRound(work: () => void, into: { wall: number[]; cpu: number[] }): void {
  const cpuBefore = process.cpuUsage();
  const started = performance.now();
  work();
  into.wall.push(performance.now() - started);
  const cpu = process.cpuUsage(cpuBefore);
  into.cpu.push((cpu.user + cpu.system) / 1000);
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
  const parseAll = () => {
    for (let index = 0; index < frames.length; index += 1) {
      const message = JSON.parse(frames[index]) as { data: string };
      parsedSink += message.data.length;
    }
  };
  const dispatchAll = () => {
    for (let index = 0; index < frames.length; index += 1) dispatchHostMessage(frames[index]);
  };

  // Warm both paths up, then alternate so that both see the same machine state.
  parseAll();
  dispatchAll();
  const floor = { wall: [] as number[], cpu: [] as number[] };
  const measured = { wall: [] as number[], cpu: [] as number[] };
  for (let round = 0; round < ROUNDS; round += 1) {
    timeRound(parseAll, floor);
    timeRound(dispatchAll, measured);
  }
  console.warn = consoleWarn;

  const lines = useSessionStore.getState().lines.length;
  const mib = totalBytes / 1024 / 1024;
  const row = (label: string, ms: number) =>
    `${label} ${((FRAME_COUNT / ms) * 1000).toFixed(0).padStart(8)} frames/s ${(mib / (ms / 1000)).toFixed(1).padStart(7)} MiB/s  (${ms.toFixed(1)} ms)`;
  console.log(`frames: ${FRAME_COUNT} output frames of ${DATA_LENGTH} characters (${mib.toFixed(1)} MiB of JSON), best of ${ROUNDS} rounds`);
  console.log(row('floor    JSON.parse          wall', best(floor.wall)));
  console.log(row('measured dispatchHostMessage wall', best(measured.wall)));
  console.log(row('floor    JSON.parse          cpu ', best(floor.cpu)));
  console.log(row('measured dispatchHostMessage cpu ', best(measured.cpu)));
  const wallRatio = best(measured.wall) / best(floor.wall);
  const cpuRatio = best(measured.cpu) / best(floor.cpu);
  console.log(`ratio    wall ${wallRatio.toFixed(2)}x, cpu ${cpuRatio.toFixed(2)}x the floor (budget ${BUDGET}x, judged on cpu time): ${cpuRatio <= BUDGET ? 'within budget' : 'OVER BUDGET'}`);
  if (parsedSink === 0 || written === 0 || lines !== 501) throw new Error('benchmark did not exercise the paths');
  return cpuRatio <= BUDGET;
}
