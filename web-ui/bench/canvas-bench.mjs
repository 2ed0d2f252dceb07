// Production-flow canvas in headless Chromium: on generated full syncs of
// 1,000 and 5,000 buildings (about 1.3 conveyors each), the first render
// (what is in view, then the whole world), a
// rebuild from an identical sync, a rebuild after one building was added, and
// a state push touching every building, each beside the first render of the
// same world measured in the same run. Not part of the test command.
//   node web-ui/bench/canvas-bench.mjs
import { createServer } from 'node:http'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import { chromium } from 'playwright-core'

const here = path.dirname(fileURLToPath(import.meta.url))
const webUi = path.resolve(here, '..')
const SIZES = [1000, 5000]
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' }

const out = await mkdtemp(path.join(tmpdir(), 'canvas-bench-'))
await build({
  configFile: path.join(webUi, 'vite.config.ts'),
  root: path.join(here, 'canvas'),
  base: '/',
  logLevel: 'warn',
  build: { outDir: out, emptyOutDir: true },
})

const server = createServer(async (req, res) => {
  const file = path.join(out, decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/$/, '/index.html'))
  if (!file.startsWith(out)) return res.writeHead(403).end()
  try {
    const body = await readFile(file)
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(body)
  } catch {
    res.writeHead(404).end()
  }
})
await new Promise((r) => server.listen(0, '127.0.0.1', r))
const port = server.address().port

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
})
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } })
  await page.goto(`http://127.0.0.1:${port}/`)
  await page.waitForFunction(() => typeof window.runCanvasBench === 'function')
  // A small world first, unreported: the page's first canvas pays for compiling the code.
  await page.evaluate(() => window.runCanvasBench([200]))
  const results = await page.evaluate((sizes) => window.runCanvasBench(sizes), SIZES)

  const ms = (v) => `${v.toFixed(1)} ms`
  const ratio = (v, ref) => `${(v / ref).toFixed(3)}`
  console.log('figure'.padEnd(44) + 'script'.padStart(12) + 'with paint'.padStart(14) + '  vs first render')
  for (const r of results) {
    const ref = r.first.total
    console.log(`-- ${r.n} buildings: ${r.nodes} nodes, ${r.edges} edges, ${r.drawnNodes} drawn`)
    const row = (name, t, goal) =>
      console.log(name.padEnd(44) + ms(t.script).padStart(12) + ms(t.total).padStart(14) + `  ${ratio(t.total, ref)}${goal ? `   goal: ${goal}` : ''}`)
    row('first render (what is in view painted)', r.first, r.n === 1000 ? '< 500 ms' : '')
    row('  ... and every node drawn', r.complete, '')
    row('rebuild from an identical sync', r.identical, '<= 0.1 of first render')
    row('rebuild after one building was added', r.added, '')
    row('state push touching every building', r.patch, r.n === 1000 ? 'script < 16 ms' : '')
  }
} finally {
  await browser.close()
  server.close()
  await rm(out, { recursive: true, force: true })
}
