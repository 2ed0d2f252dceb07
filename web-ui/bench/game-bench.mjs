// The game screen in headless Chromium, a fresh page for each world of 1,000,
// 10,000 and 20,000 buildings: through the game screen's and the canvas's
// handlers together, each figure beside JSON.parse of the same message
// measured in the same run (the median of nine, pageProbe.js's parseAgain):
// the first render (what is in view painted) on a cold page and after the
// warm-up canvas the loading screen draws (as a player meets it), each the
// median of three fresh pages, and the longest frame while the area around the
// view is drawn after it; a rebuild from an identical full sync, the full sync
// after one building was added, a state push (4003) touching every building
// with, beneath it, the browser's own frame for the change it makes to the
// boxes in view (their labels swapped by the bench itself, none of the page's
// script: what no push goes below but for its parse), an inventory push
// (4004), and the rebuild's work less the parse its message made beside the
// first render's (as played) less its own, each the median of its rounds or
// pages. With a push of every building flowing every 200 ms, the frames of pan
// steps (a drag on the blank canvas) and zoom steps (the wheel), beside an
// idle frame; and the undo (Ctrl+Z) of a node the mouse moved, the median of
// five, "n/a" when the page does not put the node back. A message's and the
// undo's figure is given twice: until painted, which waits for the next frame
// whatever the work, and beneath it the work of that time: the handlers with
// what they queued, then the frame that shows the change from its start until
// a task posted from it runs (style, layout, paint), without the wait for the
// frame (pageProbe.js's settled). At the first size also the tech tree's first
// draw of the shipped technologies (from a real game server's full sync),
// beside opening it with none. Not part of the test command.
//   node web-ui/bench/game-bench.mjs   (VELTRA_CLIENT: the server, default the release build;
//   BENCH_SIZES=1000,10000: other sizes; GAME_BENCH_SCREENSHOT=folder: pictures of each world
//   and of the shipped tech tree; BENCH_OUT: see benchTable.mjs)
import { spawn } from 'node:child_process'
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'
import { withBenchPages } from './benchPage.mjs'
import { gaps, quantile, report } from './benchTable.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const webUi = path.resolve(here, '..')
const repo = path.resolve(webUi, '..')
const SIZES = (process.env.BENCH_SIZES ?? '1000,10000,20000').split(',').map(Number)
const ROUNDS = 3
const shots = process.env.GAME_BENCH_SCREENSHOT

/** The shipped technologies, as a full sync sends them. */
async function shippedTechs(page) {
  const binary = path.resolve(repo, process.env.VELTRA_CLIENT ?? 'build/release/veltra-client/veltra-client')
  const home = await mkdtemp(path.join(tmpdir(), 'game-bench-home-'))
  const child = spawn(binary, ['--data-dir', path.join(repo, 'resources/Data'), '--mods-dir', path.join(repo, 'resources/Mods')], {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: '', XDG_DATA_HOME: '' },
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  const exited = new Promise((r) => child.once('exit', r))
  try {
    const port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no PORT: line')), 20000)
      createInterface({ input: child.stdout }).on('line', (line) => {
        const m = /^PORT:(\d+)/.exec(line.trim())
        if (m) {
          clearTimeout(timer)
          resolve(Number(m[1]))
        }
      })
    })
    return await page.evaluate(
      (url) =>
        new Promise((resolve, reject) => {
          const ws = new WebSocket(url)
          const send = (msgId, payload) => ws.send(JSON.stringify({ msgId, seq: 1, timestamp: Date.now(), payload }))
          ws.onerror = () => reject(new Error('no connection to the game server'))
          ws.onopen = () => send(1001, { username: 'bench' })
          ws.onmessage = (ev) => {
            const { msgId, payload } = JSON.parse(ev.data)
            if (msgId === 1002) send(4001, {})
            if (msgId === 4002) {
              ws.close()
              resolve(payload.gameConfig.techs)
            }
          }
        }),
      `ws://127.0.0.1:${port}/ws`,
    )
  } finally {
    // its final save writes into HOME: wait for it before removing the folder
    child.kill('SIGTERM')
    await exited
    await rm(home, { recursive: true, force: true })
  }
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms))

/** The canvas's view transform as drawn, after the next frame. */
async function transform(page) {
  return page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
    return document.querySelector('.lf-canvas-overlay > g')?.getAttribute('transform') ?? null
  })
}

/** A point of the blank canvas near the middle of the view, where a drag pans. */
async function blankPoint(page) {
  const p = await page.evaluate(() => {
    const box = document.querySelector('.canvas-container').getBoundingClientRect()
    for (let dy = 0; dy < box.height / 2; dy += 10) {
      for (const y of [box.y + box.height / 2 + dy, box.y + box.height / 2 - dy]) {
        for (let x = box.x + box.width / 2; x < box.right - 40; x += 10) {
          const el = document.elementFromPoint(x, y)
          if (el && el.closest('.canvas-container') && !el.closest('.lf-node, .lf-edge')) return { x, y }
        }
      }
    }
    return null
  })
  if (!p) throw new Error('no blank canvas in view')
  return p
}

/**
 * Each step's frame time: the longer of the frame its input landed in and the
 * next one (the script runs in the first, what it changed paints in the second).
 */
function stepFrames(stamps, inputs) {
  const out = []
  for (const e of inputs) {
    const k = stamps.findIndex((t) => t > e)
    if (k >= 1 && k + 1 < stamps.length) out.push(Math.max(stamps[k] - stamps[k - 1], stamps[k + 1] - stamps[k]))
  }
  return out
}

/** Frame times of `steps` inputs made by `step`, 130 ms apart (not in step with the pushes). */
async function framesOf(page, steps, step) {
  await page.evaluate(() => {
    window.__stopFrames = window.__benchProbe.frames()
    window.__stopInputs = window.__benchProbe.inputs()
  })
  for (let i = 0; i < steps; i++) {
    await step(i)
    await pause(130)
  }
  const { stamps, inputs } = await page.evaluate(() => ({ stamps: window.__stopFrames(), inputs: window.__stopInputs() }))
  return stepFrames(stamps, inputs)
}

async function idleFrames(page, ms) {
  await page.evaluate(() => (window.__stopFrames = window.__benchProbe.frames()))
  await pause(ms)
  return gaps(await page.evaluate(() => window.__stopFrames()))
}

/**
 * Moves the node nearest the middle of the view by its header and presses
 * Ctrl+Z: its time, or null when the node did not go back.
 */
async function undoMove(page) {
  const grip = await page.evaluate(() => {
    const cx = innerWidth / 2, cy = innerHeight / 2
    let best = null, bestD = Infinity
    for (const node of document.querySelectorAll('.lf-node')) {
      const h = node.querySelector('.row-node-header')?.getBoundingClientRect()
      if (!h || h.width === 0 || h.left < 0 || h.top < 0 || h.right > innerWidth || h.bottom > innerHeight) continue
      const d = Math.hypot(h.x + h.width / 2 - cx, h.y + h.height / 2 - cy)
      if (d < bestD) [best, bestD] = [node, d]
    }
    if (!best) return null
    window.__undoNode = best
    const h = best.querySelector('.row-node-header').getBoundingClientRect()
    return { x: h.x + h.width / 2, y: h.y + h.height / 2 }
  })
  if (!grip) throw new Error('no node in view to move')
  const where = () => page.evaluate(() => {
    const r = window.__undoNode.getBoundingClientRect()
    return { x: r.x, y: r.y }
  })
  const before = await where()
  await page.mouse.move(grip.x, grip.y)
  await page.mouse.down()
  await page.mouse.move(grip.x + 45, grip.y + 30, { steps: 5 })
  await page.mouse.move(grip.x + 90, grip.y + 60, { steps: 5 })
  await page.mouse.up()
  await pause(300)
  const moved = await where()
  await page.evaluate(() => {
    window.__key = null
    window.__benchProbe.nextKey().then((t) => (window.__key = t))
  })
  await page.keyboard.press('Control+z')
  const t = await (await page.waitForFunction(() => window.__key, null, { timeout: 120_000 })).jsonValue()
  const after = await where()
  const went = Math.hypot(moved.x - before.x, moved.y - before.y) > 20
  const back = Math.hypot(after.x - before.x, after.y - before.y) < 2
  return went && back ? t : null
}

// A page's first render is taken once per page and swings by a third with
// the collector's state: the figure is the median one (by total) of this many pages.
const FIRST_PAGES = 3
const medianFirst = (figures) => [...figures].sort((a, b) => a.total - b.total)[figures.length >> 1]

/** The first renders that the page's function `run` makes, one on each of `pages` fresh pages. */
async function firstRenders(newPage, run, n, techs, pages) {
  const figures = []
  for (let i = 0; i < pages; i++) {
    const page = await newPage()
    await page.waitForFunction((name) => typeof window[name] === 'function', run)
    figures.push(await page.evaluate(([name, size, t]) => window[name](size, t), [run, n, techs]))
    await page.context().browser().close()
  }
  return figures
}

/** The median of the figures' work less the parse their message made. */
const ownWork = (figures) => quantile(figures.map((f) => f.work - f.ownParse), 0.5)

if (shots) await mkdir(shots, { recursive: true })
await withBenchPages('game', async (newPage) => {
  const rows = []
  let techs = null
  for (const n of SIZES) {
    console.error(`game bench: ${n} buildings`)
    const page = await newPage()
    await page.waitForFunction(() => typeof window.runGameBench === 'function')
    techs ??= await shippedTechs(page)
    // on pages of their own, as a player meets it: after the warm-up the loading screen draws
    const played = await firstRenders(newPage, 'runFirstRenderAsPlayed', n, techs, FIRST_PAGES)
    const asPlayed = medianFirst(played)
    const r = await page.evaluate(([size, t, rounds]) => window.runGameBench(size, t, rounds), [n, techs, ROUNDS])
    const first = medianFirst([r.first, ...(await firstRenders(newPage, 'runFirstRender', n, techs, FIRST_PAGES - 1))])
    // Each message twice: until painted (the wait for the next frame, whatever the
    // work, included) and the work of that time (pageProbe.js's settled).
    const message = (figure, f) => {
      rows.push({ figure, size: n, script: f.script, value: f.total, unit: 'ms', floor: f.parse, floorName: 'JSON.parse' })
      rows.push({ figure: '  ... its work: script, then its frame', size: n, script: null, value: f.work, unit: 'ms', floor: f.parse, floorName: 'JSON.parse' })
    }
    message('first render, what is in view painted', first)
    message('  ... the same after the warm-up (as played)', asPlayed)
    message('rebuild from an identical sync', r.identical)
    message('one building added, its full sync painted', r.added)
    message('4003 push touching every building', r.push)
    rows.push({ figure: `  ... its frame alone, made by the bench (${r.pushFrame.boxes} boxes)`, size: n, script: null, value: r.pushFrame.work, unit: 'ms', floor: r.push.parse, floorName: 'JSON.parse' })
    // Both hold the same parse, which at 20,000 buildings alone passes a tenth
    // of the first render: the rebuild's own work beside the first render's,
    // each less the parse its message made (one text's parse swings by half
    // or more from one message to the next with the collector's work), the
    // median of its rounds and of the pages.
    rows.push({ figure: 'rebuild from an identical sync, less its parse', size: n, script: null, value: ownWork(r.identicalRounds), unit: 'ms', floor: ownWork(played), floorName: 'first render less its parse' })
    if (shots) await page.screenshot({ path: path.join(shots, `game-${n}.png`) })

    const idle = quantile(await idleFrames(page, 2000), 0.95)
    await page.evaluate(() => window.flowPushes(200))
    const start = await blankPoint(page)
    await page.mouse.move(start.x, start.y)
    await page.mouse.down()
    const before = await transform(page)
    const pan = await framesOf(page, 24, (i) => page.mouse.move(start.x + (i % 12 < 6 ? i % 6 : 6 - (i % 6)) * 15, start.y))
    await page.mouse.up()
    if ((await transform(page)) === before) throw new Error('the drag did not pan the canvas')
    const zoom = await framesOf(page, 24, async (i) => {
      const was = i === 0 ? await transform(page) : null
      await page.mouse.wheel(0, i % 2 ? 100 : -100)
      if (i === 0 && (await transform(page)) === was) throw new Error('the wheel did not zoom the canvas')
    })
    await page.evaluate(() => window.stopPushes())
    const frame = (figure, v) => rows.push({ figure, size: n, script: null, value: quantile(v, 0.95), unit: 'ms', floor: idle, floorName: 'idle frame (p95)' })
    frame('pan step while pushes flow, frame (p95)', pan)
    frame('zoom step while pushes flow, frame (p95)', zoom)
    frame('the fill around the view after the first render, longest frame', [r.fillFrame])

    await pause(500)
    // the median of five moves and their undos: one alone swings with whatever else the machine runs
    const undos = []
    for (let i = 0; i < 5; i++) {
      undos.push(await undoMove(page))
      await pause(300)
    }
    const undo = undos.includes(null) ? null : undos.sort((a, b) => a.total - b.total)[2]
    rows.push({ figure: 'undo of a node move (Ctrl+Z)', size: n, script: undo?.script ?? null, value: undo?.total ?? null, unit: 'ms', floor: idle, floorName: 'idle frame (p95)' })
    rows.push({ figure: '  ... its work: script, then its frame', size: n, script: null, value: undo?.work ?? null, unit: 'ms', floor: idle, floorName: 'idle frame (p95)' })

    if (n === SIZES[0]) {
      const t = await page.evaluate((shipped) => window.runTechBench(shipped), techs)
      rows.push({ figure: '4004 inventory push, 8 resources', size: n, script: t.inventory.script, value: t.inventory.total, unit: 'ms', floor: t.inventory.parse, floorName: 'JSON.parse' })
      rows.push({ figure: `tech tree first draw, ${t.techs} technologies`, size: n, script: t.techShipped.script, value: t.techShipped.total, unit: 'ms', floor: t.techEmpty.total, floorName: 'the empty tree' })
      if (shots) {
        // the shipped tech tree over the world, once its entry animation is over
        await page.evaluate(() => window.showTechTree())
        await page.waitForTimeout(1200)
        await page.screenshot({ path: path.join(shots, 'tech-tree.png') })
      }
    }
    await page.context().browser().close()
  }
  await report(rows)
})
