// The frame after a state push, split by a Chromium trace: on a generated
// world of each size (BENCH_SIZES, default 1,000 and 10,000 buildings) drawn
// in the canvas bench's page, pushes switching every building between two
// statuses are traced (devtools.timeline, blink, cc, viz) and each phase's
// main-thread CPU time is given as the median over the pushes: the script
// (the push handler and what the frame's callbacks run), style, layout,
// pre-paint, paint, layerize and commit, the whole frame, and the raster on
// the raster threads. TRACE_OUT=folder keeps each trace (push-<n>.json).
// Not part of the test command.
//   node web-ui/bench/push-trace.mjs
import { writeFile } from 'node:fs/promises'
import path from 'node:path'
import { withBenchPages } from './benchPage.mjs'

const SIZES = (process.env.BENCH_SIZES ?? '1000,10000').split(',').map(Number)
const PUSHES = 9
const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink', 'cc', 'viz']
// The main thread's events of each phase; events of one phase never nest in one another.
const PHASES = {
  script: /^(TimerFire|FireAnimationFrame)$/,
  style: /^UpdateLayoutTree$/,
  layout: /^Layout$/,
  prepaint: /^PrePaint$/,
  paint: /^Blink\.Paint\.UpdateTime$/,
  layerize: /^Layerize$/,
  commit: /^Commit$/,
  frame: /^ProxyMain::BeginMainFrame$/,
}

// the phases, the raster, and the page's own figure of the push's work (wall time, as canvas-bench.mjs gives it)
const COLUMNS = [...Object.keys(PHASES), 'raster', 'work']

/** Each push's phases, in ms of CPU time, between the page's marks of each push. */
function split(events) {
  const marks = events.filter((e) => e.name === 'TimeStamp' && /^push-/.test(e.args?.data?.message)).sort((a, b) => a.ts - b.ts)
  const thread = (e) => `${e.pid}:${e.tid}`
  const main = thread(marks[0])
  const cpu = (e) => (e.tdur ?? e.dur ?? 0) / 1000
  const pushes = []
  for (let i = 0; i + 1 < marks.length; i += 2) {
    const [from, to] = [marks[i].ts, marks[i + 1].ts]
    // the raster of a frame may end after the page's mark: until the next push begins
    const until = marks[i + 2]?.ts ?? to + 100_000
    const within = events.filter((e) => e.ph === 'X' && e.ts >= from && e.ts <= until)
    const push = {}
    for (const [phase, name] of Object.entries(PHASES)) push[phase] = within.filter((e) => thread(e) === main && e.ts <= to && name.test(e.name)).reduce((s, e) => s + cpu(e), 0)
    push.raster = within.filter((e) => e.name === 'RasterTask').reduce((s, e) => s + cpu(e), 0)
    pushes.push(push)
  }
  return pushes
}

await withBenchPages('canvas', async (newPage) => {
  console.log('buildings' + COLUMNS.map((k) => k.padStart(9)).join(''))
  for (const n of SIZES) {
    const page = await newPage()
    await page.waitForFunction(() => typeof window.traceWorld === 'function')
    await page.evaluate((n) => window.traceWorld(n), n)
    // the statuses drawn once on every box before the trace, as a running factory's are
    for (const s of ['working', 'idle', 'working', 'idle']) await page.evaluate((s) => window.tracePush(s), s)
    const browser = page.context().browser()
    await browser.startTracing(page, { categories: CATEGORIES })
    const work = []
    for (let i = 0; i < PUSHES; i++) work.push((await page.evaluate((s) => window.tracePush(s), i % 2 ? 'idle' : 'working')).work)
    const trace = await browser.stopTracing()
    if (process.env.TRACE_OUT) await writeFile(path.join(process.env.TRACE_OUT, `push-${n}.json`), trace)
    const pushes = split(JSON.parse(trace.toString()).traceEvents).map((p, i) => ({ ...p, work: work[i] }))
    const median = (k) => pushes.map((p) => p[k]).sort((a, b) => a - b)[pushes.length >> 1]
    console.log(String(n).padEnd(9) + COLUMNS.map((k) => `${median(k).toFixed(2)}`.padStart(9)).join(''))
    await page.close()
  }
})
