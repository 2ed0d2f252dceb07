// A crafted save of 1,000 and 10,000 buildings opened the way a player opens
// it: the built pages (web-ui/dist) in headless Chromium with the e2e
// harness's page-bridge shim, a real veltra-client with a temporary HOME
// holding the save, the main menu, a press of the mouse on 继续游戏.
// Chromium runs under a bare DevTools-protocol client over its pipes
// (cdpChromium.mjs), with no network tools attached, so the page's main
// thread does what a player's does. Figures: the time to the first building
// on screen (beside JSON.parse of the full sync that brought it) and how much
// of it passed before the log-in reply arrived, before the page asked for the
// full sync, before the game screen stood in the page, before that sync
// arrived and before the page had handled it (the rest is the frame that
// paints it); over 10 s while the world ticks, the
// main thread's busy fraction (Chromium's own count of the page's task time)
// and the frame gaps' 95th percentile and longest (beside the median gap);
// a full sync asked for again on the page's socket, from the request to its
// arrival (the server's encode and the transfer; the page handles it as any);
// then, through the page's own socket handlers, a 4003 push touching every
// building and the full sync after one building was added (beside
// JSON.parse), which the desktop window's benchmark measures the same way:
// given its results (WINDOW_RESULTS, a folder of window-<size>.json), the
// window's figures are reported beside these. Not part of the test command.
//   node web-ui/bench/player-bench.mjs
//   VELTRA_CLIENT: the server (default the release build); WORLD_SAVE: the save tool
//   (default build/bench/veltra-client/bench/world_save); BENCH_SIZES=1000,10000;
//   PLAYER_BENCH_SCREENSHOT=folder: the world on screen at each size;
//   PLAYER_BENCH_TRACE=folder: traces of the way to the world and of the watch
//   (player-<size>-open.json, player-<size>.json; the busy share from the trace
//   is then reported beside, and tracing itself weighs on the figures);
//   BENCH_OUT: see benchTable.mjs
import { execFile } from 'node:child_process'
import { mkdir, readFile, writeFile } from 'node:fs/promises'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { createServer } from 'vite'
import { gaps, quantile, report } from './benchTable.mjs'
import { launchCdpChromium } from './cdpChromium.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const webUi = path.resolve(here, '..')
const repo = path.resolve(webUi, '..')
const SIZES = (process.env.BENCH_SIZES ?? '1000,10000').split(',').map(Number)
const WATCH_MS = 10_000
const ROUNDS = 3
// The push and the add are each the median of this many rounds, as in the desktop window's bench.
const PUSH_ROUNDS = 7
const shots = process.env.PLAYER_BENCH_SCREENSHOT
const traces = process.env.PLAYER_BENCH_TRACE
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
// message ids the way to the world passes
const LOGIN_RESPONSE = 1002
const REQUEST_FULL_SYNC = 4001
const pause = (ms) => new Promise((r) => setTimeout(r, ms))

/** Share of the span between the two console.timeStamp(mark) that the page's main thread spent in tasks, from a Chromium trace. */
function busyFraction(events, mark) {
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

/** Chromium's own count of the page's main-thread task time and its clock, in seconds. */
async function taskClock(page) {
  const { metrics } = await page.send('Performance.getMetrics')
  const get = (name) => metrics.find((m) => m.name === name)?.value ?? NaN
  return { busy: get('TaskDuration'), at: get('Timestamp') }
}

/** The page's own texts and calls, run before its scripts: the bridge shim over a binding, then the probe. */
async function pageScripts(page, assetBase, answer) {
  // a binding needs the runtime domain, a script for new documents the page domain
  await Promise.all([page.send('Runtime.enable'), page.send('Page.enable')])
  await page.send('Runtime.addBinding', { name: '__veltraBridgeCall' })
  page.on('Runtime.bindingCalled', async ({ name, payload }) => {
    if (name !== '__veltraBridgeCall') return
    const { id, message } = JSON.parse(payload)
    let reply
    try {
      reply = { ok: true, value: await answer(String(message?.cmd), message?.args ?? {}) }
    } catch (err) {
      reply = { ok: false, value: String(err.message) }
    }
    await page.evaluate(`window.__veltraBridgeReply(${id}, ${JSON.stringify(reply)})`).catch(() => {})
  })
  const bridge = `(() => {
    const waiting = new Map()
    let next = 0
    window.__veltraHarness = (message) => new Promise((resolve, reject) => {
      const id = ++next
      waiting.set(id, { resolve, reject })
      window.__veltraBridgeCall(JSON.stringify({ id, message }))
    })
    window.__veltraBridgeReply = (id, reply) => {
      const w = waiting.get(id)
      waiting.delete(id)
      if (reply.ok) w?.resolve(reply.value)
      else w?.reject(new Error(reply.value))
    }
  })()`
  for (const source of [bridge, shimScript(assetBase), await readFile(path.join(here, 'pageProbe.js'), 'utf8')]) {
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source })
  }
}

/** Waits in the page until the expression is true. */
const until = (page, expression, timeoutMs = 60_000) =>
  page.evaluate(`new Promise((resolve, reject) => {
    const t0 = performance.now()
    const look = () => {
      if (${expression}) resolve(true)
      else if (performance.now() - t0 > ${timeoutMs}) reject(new Error(${JSON.stringify(`not so in ${timeoutMs} ms: ${expression}`)}))
      else setTimeout(look, 20)
    }
    look()
  })`)

/** A press and release of the mouse's left button on the middle of the button with this text, as a player clicks. */
async function clickButton(page, text) {
  const find = `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)} && !b.disabled)`
  await until(page, find)
  const box = await page.evaluate(`(() => { const r = ${find}.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 } })()`)
  const at = { x: box.x, y: box.y, button: 'left', clickCount: 1 }
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: box.x, y: box.y })
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...at })
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at })
}

/**
 * Clicks 继续游戏: the times (ms) from the click to the world's first
 * building on screen and to the arrival of the full sync that brought it.
 */
async function continueToWorld(page) {
  await clickButton(page, '继续游戏')
  const shown = await page.evaluate('window.__benchProbe.firstBuilding()')
  const p = await page.evaluate('(({ continuedAt, syncAt, syncHandledAt, screenAt, sentAt, receivedAt }) => ({ continuedAt, syncAt, syncHandledAt, screenAt, sentAt, receivedAt }))(window.__benchProbe)')
  const since = (t) => (t === undefined || t === null ? null : t - p.continuedAt)
  return {
    total: shown - p.continuedAt, sync: p.syncAt - p.continuedAt, loggedIn: since(p.receivedAt[LOGIN_RESPONSE]), asked: since(p.sentAt[REQUEST_FULL_SYNC]),
    mounted: since(p.screenAt), handled: since(p.syncHandledAt),
  }
}

/** The events of a trace of the page while `run` runs. */
async function traced(page, run) {
  const events = []
  const off = page.on('Tracing.dataCollected', ({ value }) => events.push(...value))
  const done = new Promise((r) => page.on('Tracing.tracingComplete', r))
  await page.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: { includedCategories: ['disabled-by-default-devtools.timeline', 'devtools.timeline', 'toplevel', 'v8.execute', 'disabled-by-default-v8.cpu_profiler'] },
  })
  try {
    await run()
  } finally {
    await page.send('Tracing.end')
    await done
    off()
  }
  return events
}
const vite = await createServer({
  configFile: false,
  root: webUi,
  logLevel: 'warn',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false },
  optimizeDeps: { noDiscovery: true, include: [] },
})
const { startGameServer } = await vite.ssrLoadModule('/tests/e2e/gameServer.ts')
const { startStaticServer } = await vite.ssrLoadModule('/tests/e2e/staticServer.ts')
const { answerBridge, shimScript, CHROMIUM, CHROMIUM_ARGS, RESOURCE_DIR } = await vite.ssrLoadModule('/tests/e2e/harness.ts')
await vite.close()

const rows = []
for (const n of SIZES) {
  console.error(`player bench: ${n} buildings`)
  const [server, web, browser] = await Promise.all([
    startGameServer(process.env.VELTRA_CLIENT, repo, undefined, DATA),
    startStaticServer(path.join(webUi, 'dist'), RESOURCE_DIR),
    launchCdpChromium(CHROMIUM, CHROMIUM_ARGS),
  ])
  try {
    await promisify(execFile)(worldSave, [path.join(server.home, '.config/veltra-client/saves'), String(n)])
    const page = await browser.newPage({ width: 1280, height: 800 }) // the desktop window's size
    await pageScripts(page, web.assetBase, (cmd, args) => answerBridge(cmd, args, server.port))
    await page.send('Performance.enable', { timeDomain: 'timeTicks' })
    await page.send('Page.navigate', { url: `${web.origin}/` })
    await until(page, `location.pathname === '/menu'`, 30_000)
    let toWorld
    if (traces) {
      await mkdir(traces, { recursive: true })
      const events = await traced(page, async () => (toWorld = await continueToWorld(page)))
      await writeFile(path.join(traces, `player-${n}-open.json`), JSON.stringify({ traceEvents: events }))
    } else {
      toWorld = await continueToWorld(page)
    }
    const syncParse = await page.evaluate(`(() => {
      const t0 = performance.now()
      JSON.parse(window.__benchProbe.lastSync)
      return performance.now() - t0
    })()`)
    rows.push({ figure: 'continue (继续游戏) to the first building on screen', size: n, script: null, value: toWorld.total, unit: 's', floor: syncParse, floorUnit: 'ms', floorName: 'JSON.parse of its sync' })
    rows.push({ figure: '  ... until the log-in reply arrived', size: n, script: null, value: toWorld.loggedIn, unit: 's', floor: null, floorName: '' })
    rows.push({ figure: '  ... until the page asked for the full sync', size: n, script: null, value: toWorld.asked, unit: 's', floor: null, floorName: '' })
    rows.push({ figure: '  ... until the game screen stood in the page', size: n, script: null, value: toWorld.mounted, unit: 's', floor: null, floorName: '' })
    rows.push({ figure: '  ... until its full sync arrived', size: n, script: null, value: toWorld.sync, unit: 's', floor: null, floorName: '' })
    rows.push({ figure: '  ... until the page had handled it (parse, stores, canvas)', size: n, script: null, value: toWorld.handled, unit: 's', floor: null, floorName: '' })

    await pause(2000)
    const watch = async () => {
      // the marks put the watched span on a trace's clock
      await page.evaluate(`console.timeStamp('bench-watch'); window.__stopFrames = window.__benchProbe.frames()`)
      const from = await taskClock(page)
      await pause(WATCH_MS)
      const to = await taskClock(page)
      const stamps = await page.evaluate(`console.timeStamp('bench-watch'); window.__stopFrames()`)
      return { stamps, busy: (to.busy - from.busy) / (to.at - from.at) }
    }
    let watched
    if (traces) {
      const events = await traced(page, async () => (watched = await watch()))
      await writeFile(path.join(traces, `player-${n}.json`), JSON.stringify({ traceEvents: events }))
      rows.push({ figure: 'main thread busy while it ticks, from the trace', size: n, script: null, value: busyFraction(events, 'bench-watch'), unit: '%', floor: null, floorName: '' })
    } else {
      watched = await watch()
    }
    const frameGaps = gaps(watched.stamps)
    const median = quantile(frameGaps, 0.5)
    rows.push({ figure: 'main thread busy while the world ticks, 10 s', size: n, script: null, value: watched.busy, unit: '%', floor: null, floorName: '' })
    rows.push({ figure: 'frame gaps while it ticks: 95th percentile', size: n, script: null, value: quantile(frameGaps, 0.95), unit: 'ms', floor: median, floorName: 'median gap' })
    rows.push({ figure: 'frame gaps while it ticks: longest', size: n, script: null, value: Math.max(...frameGaps), unit: 'ms', floor: median, floorName: 'median gap' })
    if (shots) {
      await mkdir(shots, { recursive: true })
      const { data } = await page.send('Page.captureScreenshot', { format: 'png' })
      await writeFile(path.join(shots, `player-${n}.png`), Buffer.from(data, 'base64'))
    }

    // the server's part of the wait: a full sync asked for again, from the request to its arrival
    const trips = []
    for (let i = 0; i < ROUNDS; i++) {
      trips.push(await page.evaluate('window.__benchProbe.syncRoundTrip()'))
      await pause(500)
    }
    rows.push({ figure: 'a full sync asked for again: request to arrival (median)', size: n, script: null, value: quantile(trips, 0.5), unit: 'ms', floor: syncParse, floorName: 'JSON.parse of it' })

    const { push, add } = await page.evaluate(`window.__benchProbe.pushAndAdd(${PUSH_ROUNDS})`)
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
    await Promise.allSettled([browser.close(), web.close(), server.stop()])
  }
}
await report(rows)
