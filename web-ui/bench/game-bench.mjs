// The game screen in headless Chromium with a 1,000-building world on
// screen: one state push (4003) and one inventory push (4004) through the
// game screen's and the canvas's handlers, beside the full sync that drew the
// world; and the tech tree's first draw of the shipped technologies, beside
// opening it with none. The shipped technologies come from a real game
// server's full sync. Not part of the test command.
//   node web-ui/bench/game-bench.mjs   (VELTRA_CLIENT: the server, default the release build;
//   GAME_BENCH_SCREENSHOT=file.png: a picture of the shipped tech tree afterwards)
import { spawn } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'
import { withBenchPage } from './benchPage.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const webUi = path.resolve(here, '..')
const repo = path.resolve(webUi, '..')
const BUILDINGS = 1000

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

await withBenchPage('game', async (page) => {
  await page.waitForFunction(() => typeof window.runGameBench === 'function')
  const techs = await shippedTechs(page)
  const r = await page.evaluate(([n, t]) => window.runGameBench(n, t), [BUILDINGS, techs])
  if (process.env.GAME_BENCH_SCREENSHOT) {
    // the shipped tech tree over the world, once its entry animation is over
    await page.evaluate(() => window.showTechTree())
    await page.waitForTimeout(1200)
    await page.screenshot({ path: process.env.GAME_BENCH_SCREENSHOT })
  }

  const ms = (v) => `${v.toFixed(1)} ms`
  console.log(`-- ${r.n} buildings (${r.nodes} nodes drawn), ${r.techs} shipped technologies`)
  console.log('figure'.padEnd(46) + 'script'.padStart(12) + 'with paint'.padStart(14) + '   ratio (with paint)')
  const row = (name, t, ref, refName) =>
    console.log(name.padEnd(46) + ms(t.script).padStart(12) + ms(t.total).padStart(14) + `   ${(t.total / ref.total).toFixed(3)} of ${refName}`)
  row('full sync drawing the world (reference)', r.sync, r.sync, 'itself')
  row('4003 state push, every building', r.state, r.sync, 'the full sync')
  row('4003 state push again', r.stateAgain, r.sync, 'the full sync')
  row('4004 inventory push, 8 resources', r.inventory, r.sync, 'the full sync')
  row('tech tree opened without technologies (ref.)', r.techEmpty, r.techEmpty, 'itself')
  row('tech tree first draw, shipped technologies', r.techShipped, r.techEmpty, 'the empty tree')
})
