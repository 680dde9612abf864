// Benchmark of what the console screens add to one host list: a `sessions_list` of 10,000
// sessions read for the fleet screen (records, the first rendered chunk's titles and durations)
// and the cockpit (its four panels), and a `timeline` page of 10,000 events read with the first
// chunk's previews and times; against JSON.parse of the same frames as the floor (the dispatcher
// parses every frame anyway). Budget: within 3x of the floor (reading every record once costs about as much as parsing it).
// Run by scripts/bench/bench-console.
import { readFleetSessions, sessionTitle, uptimeMs } from '../src/console/fleet';
import { formatMilliseconds } from '../src/console/format';
import { LIST_CHUNK } from '../src/console/parts';
import { eventPreview, eventTime, panelsFromFleet, readTimelineReply } from '../src/console/timeline';

const RECORDS = 10_000;
const ROUNDS = 15;
const BUDGET = 3;

function best(values: number[]): number {
  return Math.min(...values);
}

function cpuTime(work: () => void): number {
  const before = process.cpuUsage();
  work();
  const used = process.cpuUsage(before);
  return (used.user + used.system) / 1000;
}

export function run(): boolean {
  const now = Date.now();
  const sessionsFrame = JSON.stringify({
    type: 'sessions_list',
    sessions: Array.from({ length: RECORDS }, (_, n) => ({
      id: `0f1e2d3c-${n}`,
      agent: n % 3 ? 'kimi' : 'claude',
      shell: 'bash',
      status: n % 2 ? 'running' : 'idle',
      cwd: `/home/user/projects/app-${n}`,
      started_at: now - n * 1000,
      idle_ms: n * 10,
    })),
  });
  const timelineFrame = JSON.stringify({
    type: 'timeline',
    session_id: 'sel',
    total: RECORDS,
    events: Array.from({ length: RECORDS }, (_, n) => ({
      id: n,
      timestamp: now - n,
      event_type: n % 2 ? 'output' : 'input',
      event_data: JSON.stringify({ data: `line ${n} `.repeat(12) }),
    })),
  });

  let sink = 0;
  const floor = () => {
    sink += (JSON.parse(sessionsFrame) as { sessions: unknown[] }).sessions.length;
    sink += (JSON.parse(timelineFrame) as { events: unknown[] }).events.length;
  };
  const screens = () => {
    const sessionsMessage = JSON.parse(sessionsFrame) as { sessions: unknown };
    const sessions = readFleetSessions(sessionsMessage.sessions);
    for (const session of sessions.slice(0, LIST_CHUNK)) {
      sink += sessionTitle(session).length + formatMilliseconds(uptimeMs(session, now)).length + formatMilliseconds(session.idle_ms).length;
    }
    sink += panelsFromFleet(sessionsMessage.sessions).length;
    const reply = readTimelineReply(JSON.parse(timelineFrame), 'sel');
    for (const event of reply?.events.slice(0, LIST_CHUNK) ?? []) {
      sink += eventPreview(event.event_data).length + eventTime(event.timestamp).length;
    }
  };

  floor();
  screens();
  const floorTimes: number[] = [];
  const screenTimes: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    floorTimes.push(cpuTime(floor));
    screenTimes.push(cpuTime(screens));
  }
  const ratio = best(screenTimes) / best(floorTimes);
  console.log(`lists: ${RECORDS} sessions and ${RECORDS} timeline events, best of ${ROUNDS} rounds (cpu time)`);
  console.log(`floor    JSON.parse of both frames          ${best(floorTimes).toFixed(1).padStart(7)} ms`);
  console.log(`measured parse + console readers and chunk  ${best(screenTimes).toFixed(1).padStart(7)} ms`);
  console.log(`ratio    ${ratio.toFixed(2)}x the floor (budget ${BUDGET}x): ${ratio <= BUDGET ? 'within budget' : 'OVER BUDGET'}`);
  if (sink === 0) throw new Error('benchmark did not exercise the paths');
  return ratio <= BUDGET;
}
