// A benchmark page of this folder (canvas/, game/) built by Vite into a
// temporary folder, served on loopback and opened in headless Chromium.
// BENCH_MINIFY=0 keeps the code readable, for a profile's function names.
import { createServer } from 'node:http'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import { chromium } from 'playwright-core'

const here = path.dirname(fileURLToPath(import.meta.url))
const webUi = path.resolve(here, '..')
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' }
const ISOLATED = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' }

/**
 * Builds bench/<name>/, serves it and opens it in a 1600x1000 page; `run`
 * gets the page. Everything is closed and removed afterwards.
 */
export function withBenchPage(name, run) {
  return withBenchPages(name, async (newPage) => run(await newPage()))
}

/**
 * As withBenchPage, but `run` gets a function that opens a fresh page of the
 * built bench (a browser of its own each, so one world's garbage never
 * weighs on the next).
 */
export async function withBenchPages(name, run) {
  const out = await mkdtemp(path.join(tmpdir(), `${name}-bench-`))
  await build({
    configFile: path.join(webUi, 'vite.config.ts'),
    root: path.join(here, name),
    base: '/',
    logLevel: 'warn',
    build: { outDir: out, emptyOutDir: true, minify: process.env.BENCH_MINIFY !== '0' },
  })
  const server = createServer(async (req, res) => {
    const file = path.join(out, decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/$/, '/index.html'))
    if (!file.startsWith(out)) return res.writeHead(403).end()
    let body
    try {
      body = await readFile(file)
    } catch {
      return res.writeHead(404).end()
    }
    // Cross-origin isolated, so the page's clock reads to 5 µs, not 100 µs (a figure under a millisecond needs it).
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream', ...ISOLATED }).end(body)
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  const browsers = []
  const newPage = async () => {
    const browser = await chromium.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
    })
    browsers.push(browser)
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } })
    await page.goto(`http://127.0.0.1:${server.address().port}/`)
    return page
  }
  try {
    return await run(newPage)
  } finally {
    await Promise.allSettled(browsers.map((b) => b.close()))
    server.close()
    await rm(out, { recursive: true, force: true })
  }
}
