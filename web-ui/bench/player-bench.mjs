// A crafted save of 1,000 and 10,000 buildings opened the way a player opens
// it: the built pages (web-ui/dist) in headless Chromium with the e2e
// harness's page-bridge shim, a real veltra-client with a temporary HOME
// holding the save, the main menu, a click on 继续游戏. Figures: the time to
// the first building on screen (beside JSON.parse of the full sync that
// brought it) and how much of it passed before that sync arrived; over 10 s while the world ticks, the main thread's busy
// fraction (from a trace) and the frame gaps' 95th percentile and longest
// (beside the median gap); then, through the page's own socket handlers, a
// 4003 push touching every building and the full sync after one building was
// added (beside JSON.parse), which the desktop window's benchmark measures
// the same way: given its results (WINDOW_RESULTS, a folder of
// window-<size>.json), the window's figures are reported beside these.
// Not part of the test command.
//   node web-ui/bench/player-bench.mjs
//   VELTRA_CLIENT: the server (default the release build); WORLD_SAVE: the save tool
//   (default build/bench/veltra-client/bench/world_save); BENCH_SIZES=1000,10000;
//   PLAYER_BENCH_SCREENSHOT=folder: the world on screen at each size; BENCH_OUT: see benchTable.mjs
import { execFile } from 'node:child_process'
import { mkdir, readFile } from 'node:fs/promises'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { createServer } from 'vite'
import { gaps, quantile, report } from './benchTable.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const webUi = path.resolve(here, '..')
const repo = path.resolve(webUi, '..')
const SIZES = (process.env.BENCH_SIZES ?? '1000,10000').split(',').map(Number)
const WATCH_MS = 10_000
const ROUNDS = 3
const shots = process.env.PLAYER_BENCH_SCREENSHOT
// The game data the synthetic world's buildings refer to.
const DATA = path.join(repo, 'veltra-client/tests/fixtures/load/Data')
process.env.VELTRA_CLIENT = path.resolve(repo, process.env.VELTRA_CLIENT ?? 'build/release/veltra-client/veltra-client')
const worldSave = path.resolve(repo, process.env.WORLD_SAVE ?? 'build/bench/veltra-client/bench/world_save')
/** The desktop window's figures at this size, when its benchmark ran before. */
async function windowResult(n) {
  if (!process.env.WINDOW_RESULTS) return null
  let text
  try {
    text = await readFile(path.join(process.env.WINDOW_RESULTS, `window-${n}.json`), 'utf8')
  } catch {
    return null // not measured at this size
  }
  return JSON.parse(text)
}
const pause = (ms) => new Promise((r) => setTimeout(r, ms))

/** Share of the span between the two console.timeStamp(mark) that the page's main thread spent in tasks, from a Chromium trace. */
function busyFraction(trace, mark) {
  const events = JSON.parse(trace.toString()).traceEvents
  const marks = events.filter((e) => e.name === 'TimeStamp' && e.args?.data?.message === mark).map((e) => e.ts)
  if (marks.length !== 2) throw new Error(`the trace holds ${marks.length} marks ${mark}, not 2`)
  const [from, to] = marks.sort((a, b) => a - b)
  const mains = new Set(events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`))
  const byThread = new Map()
  for (const e of events) {
    if (e.ph !== 'X' || e.name !== 'RunTask' || !mains.has(`${e.pid}:${e.tid}`)) continue
    const key = `${e.pid}:${e.tid}`
    if (!byThread.has(key)) byThread.set(key, [])
    byThread.get(key).push([Math.max(e.ts, from), Math.min(e.ts + e.dur, to)])
  }
  // the busiest renderer is the page's; nested tasks count once
  let busiest = 0
  for (const spans of byThread.values()) {
    spans.sort((a, b) => a[0] - b[0])
    let busy = 0, end = -Infinity
    for (const [s, e] of spans) {
      if (e <= s) continue
      if (s >= end) {
        busy += e - s
        end = e
      } else if (e > end) {
        busy += e - end
        end = e
      }
    }
    busiest = Math.max(busiest, busy)
  }
  return busiest / (to - from)
}

/**
 * Clicks 继续游戏: the times (ms) from the click to the world's first
 * building on screen and to the arrival of the full sync that brought it.
 */
async function continueToWorld(page) {
  await page.getByRole('button', { name: '继续游戏', exact: true }).click()
  const shown = await page.evaluate(() => window.__benchProbe.firstBuilding())
  const { continuedAt, syncAt } = await page.evaluate(() => {
    const p = window.__benchProbe
    return { continuedAt: p.continuedAt, syncAt: p.syncAt }
  })
  return { total: shown - continuedAt, sync: syncAt - continuedAt }
}

const vite = await createServer({
  configFile: false,
  root: webUi,
  logLevel: 'warn',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false },
  optimizeDeps: { noDiscovery: true, include: [] },
})
const { startHarness } = await vite.ssrLoadModule('/tests/e2e/harness.ts')
await vite.close()

const rows = []
for (const n of SIZES) {
  console.error(`player bench: ${n} buildings`)
  const h = await startHarness({ dataDir: DATA })
  try {
    await promisify(execFile)(worldSave, [path.join(h.server.home, '.config/veltra-client/saves'), String(n)])
    const app = await h.newPage() // the desktop window's size
    const { page } = app
    await page.addInitScript({ path: path.join(here, 'pageProbe.js') })
    await app.open('/')
    await page.waitForURL('**/menu', { timeout: 30_000 })
    const toWorld = await continueToWorld(page)
    const syncParse = await page.evaluate(() => {
      const t0 = performance.now()
      JSON.parse(window.__benchProbe.lastSync)
      return performance.now() - t0
    })
    rows.push({ figure: 'continue (继续游戏) to the first building on screen', size: n, script: null, value: toWorld.total, unit: 's', floor: syncParse, floorUnit: 'ms', floorName: 'JSON.parse of its sync' })
    rows.push({ figure: '  ... of which until its full sync arrived', size: n, script: null, value: toWorld.sync, unit: 's', floor: null, floorName: '' })

    await pause(2000)
    await h.browser.startTracing(page, { categories: ['disabled-by-default-devtools.timeline', 'devtools.timeline', 'toplevel'] })
    // the marks put the watched span on the trace's clock
    await page.evaluate(() => {
      console.timeStamp('bench-watch')
      window.__stopFrames = window.__benchProbe.frames()
    })
    await pause(WATCH_MS)
    const stamps = await page.evaluate(() => {
      console.timeStamp('bench-watch')
      return window.__stopFrames()
    })
    const trace = await h.browser.stopTracing()
    const frameGaps = gaps(stamps)
    const median = quantile(frameGaps, 0.5)
    rows.push({ figure: 'main thread busy while the world ticks, 10 s', size: n, script: null, value: busyFraction(trace, 'bench-watch'), unit: '%', floor: null, floorName: '' })
    rows.push({ figure: 'frame gaps while it ticks: 95th percentile', size: n, script: null, value: quantile(frameGaps, 0.95), unit: 'ms', floor: median, floorName: 'median gap' })
    rows.push({ figure: 'frame gaps while it ticks: longest', size: n, script: null, value: Math.max(...frameGaps), unit: 'ms', floor: median, floorName: 'median gap' })
    if (shots) {
      await mkdir(shots, { recursive: true })
      await page.screenshot({ path: path.join(shots, `player-${n}.png`) })
    }

    const { push, add } = await page.evaluate((rounds) => window.__benchProbe.pushAndAdd(rounds), ROUNDS)
    rows.push({ figure: 'Chromium, real pages: 4003 push, every building', size: n, script: push.script, value: push.total, unit: 'ms', floor: push.parse, floorName: 'JSON.parse' })
    rows.push({ figure: 'Chromium, real pages: one building added', size: n, script: add.script, value: add.total, unit: 'ms', floor: add.parse, floorName: 'JSON.parse' })
    rows.push({ figure: '  ... the push, its work: script, then its frame', size: n, script: null, value: push.work, unit: 'ms', floor: push.parse, floorName: 'JSON.parse' })
    rows.push({ figure: '  ... the add, its work: script, then its frame', size: n, script: null, value: add.work, unit: 'ms', floor: add.parse, floorName: 'JSON.parse' })
    const inWindow = await windowResult(n)
    if (inWindow) {
      const beside = (figure, w, chromium, unit = 'ms') =>
        rows.push({ figure, size: n, script: w.script ?? null, value: w.total ?? w, unit, floor: chromium, floorUnit: unit, floorName: 'in Chromium' })
      beside('WebKit window: continue to the first building', inWindow.toWorld, toWorld.total, 's')
      beside('WebKit window: 4003 push, every building', inWindow.push, push.total)
      beside('WebKit window: one building added', inWindow.add, add.total)
      // the same two as the work they cost (pageProbe.js's settled), without the wait for the frame
      beside('  ... the push, its work: script, then its frame', inWindow.push.work, push.work)
      beside('  ... the add, its work: script, then its frame', inWindow.add.work, add.work)
    }
  } finally {
    await h.close()
  }
}
await report(rows)
