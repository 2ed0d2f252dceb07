/**
 * End-to-end harness: the built pages in headless Chromium against a real
 * veltra-client, with a shim of the desktop program's page bridge.
 *
 *   const h = await startHarness()          // in beforeAll: server, pages, browser
 *                                            // ({ dataDir } runs the server on a fixture data folder)
 *   const app = await h.newPage({ port: 'late', portDelayMs: 10_000 })
 *   await app.open('/')                      // navigates; a 'late' port starts its clock here
 *   await app.page.getByText('重试').click()
 *   app.calls                                // bridge calls: [{ cmd, args }]
 *   app.sent(MsgId.LOGIN_REQUEST)            // game messages the page sent with that id
 *   await app.screenshot('loading')          // tests/e2e/screenshots/loading.png
 *   await h.close()                          // in afterAll
 *
 * Each test file starts its own harness, so files run in parallel. The server
 * binary comes from VELTRA_CLIENT (default ../build/asan/veltra-client/veltra-client).
 *
 * Bridge shim: window.webkit.messageHandlers.veltra.postMessage({cmd, args})
 * is answered by `answer` below through page.exposeBinding. get_sidecar_port
 * answers the real port once "given" ('ready': at once; 'late': after
 * portDelayMs, also emitting "sidecar-port"; 'never': only on givePort()).
 * get_resource_dir answers the repository's resources folder.
 *
 * File assets: Chromium has no asset: scheme, so the shim sets
 * window.__VELTRA_ASSET_BASE__ to the static server's /__asset/ prefix; the
 * page's convertFileSrc then yields http://localhost:<port>/__asset/<encoded
 * absolute path>, which the static server decodes and serves from the
 * resources folder only (403 outside it), as the desktop's scheme does.
 */
import { mkdir } from 'node:fs/promises'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core'
import { startGameServer, type GameServer } from './gameServer'
import { startStaticServer, type StaticServer } from './staticServer'

const here = path.dirname(fileURLToPath(import.meta.url))
export const WEB_UI_DIR = path.resolve(here, '../..')
export const REPO_DIR = path.resolve(WEB_UI_DIR, '..')
export const RESOURCE_DIR = path.join(REPO_DIR, 'resources')
export const SCREENSHOT_DIR = path.join(here, 'screenshots')

export const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium'
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export interface BridgeCall {
  cmd: string
  args: Record<string, unknown>
}

export interface SentMessage {
  msgId: number
  seq: number
  timestamp: number
  payload: unknown
}

export interface PageOptions {
  /** When get_sidecar_port learns the port: 'ready' (default), 'late' or 'never'. */
  port?: 'ready' | 'late' | 'never'
  portDelayMs?: number
  /** Answer of fetch_url: a value, or a function of the URL (throw to reject). */
  manifest?: unknown | ((url: string) => unknown)
  /** Answer of get_resource_dir; null rejects it. */
  resourceDir?: string | null
  viewport?: { width: number; height: number }
}

export interface ShimPage {
  page: Page
  context: BrowserContext
  calls: BridgeCall[]
  frames: SentMessage[]
  consoleLines: string[]
  open(pathname: string): Promise<void>
  givePort(): Promise<void>
  sent(msgId: number): SentMessage[]
  windowCommands(): BridgeCall[]
  screenshot(name: string): Promise<string>
  close(): Promise<void>
}

export interface Harness {
  server: GameServer
  web: StaticServer
  browser: Browser
  newPage(options?: PageOptions): Promise<ShimPage>
  close(): Promise<void>
}

/** The bridge shim; it calls window.__veltraHarness, which the driver of the page defines. */
export function shimScript(assetBase: string): string {
  // Runs before the page's own scripts, in every document of the context.
  return `(() => {
    const call = (message) => window.__veltraHarness(message)
    window.webkit = { messageHandlers: { veltra: { postMessage: call } } }
    window.__VELTRA_ASSET_BASE__ = ${JSON.stringify(assetBase)}
  })()`
}

/**
 * The shim's answer to a bridge command, as the desktop program gives it;
 * `port` is null while the page may not learn the server's port yet.
 */
export async function answerBridge(cmd: string, args: Record<string, unknown>, port: number | null, options: PageOptions = {}): Promise<unknown> {
  switch (cmd) {
    case 'get_sidecar_port':
      if (port === null) throw new Error('sidecar port not ready yet')
      return port
    case 'get_resource_dir':
      if (options.resourceDir === null) throw new Error('resource dir not available')
      return options.resourceDir ?? RESOURCE_DIR
    case 'get_app_dir':
      return RESOURCE_DIR
    case 'fetch_url': {
      const m = options.manifest
      if (m === undefined) throw new Error('request failed: no manifest in this test')
      return typeof m === 'function' ? (m as (url: string) => unknown)(String(args.url)) : m
    }
    case 'launch_updater_and_exit':
    case 'window.set_title':
    case 'window.set_fullscreen':
    case 'window.close':
      return null
    default:
      throw new Error(`unknown command: ${cmd}`)
  }
}

export interface HarnessOptions {
  /** A game data folder of the test's own instead of the shipped one. */
  dataDir?: string
}

export async function startHarness(options: HarnessOptions = {}): Promise<Harness> {
  const binary = path.resolve(WEB_UI_DIR, process.env.VELTRA_CLIENT ?? '../build/asan/veltra-client/veltra-client')
  const dist = path.join(WEB_UI_DIR, 'dist')
  const [server, web, browser] = await Promise.all([
    startGameServer(binary, REPO_DIR, undefined, options.dataDir),
    startStaticServer(dist, RESOURCE_DIR),
    chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS }),
  ])
  const pages: ShimPage[] = []

  async function newPage(options: PageOptions = {}): Promise<ShimPage> {
    const context = await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 } })
    const page = await context.newPage()
    const calls: BridgeCall[] = []
    const frames: SentMessage[] = []
    const consoleLines: string[] = []
    let portKnown = (options.port ?? 'ready') === 'ready'
    let portTimer: NodeJS.Timeout | null = null

    const answer = (cmd: string, args: Record<string, unknown>) => answerBridge(cmd, args, portKnown ? server.port : null, options)

    await page.exposeBinding('__veltraHarness', async (_source, message: BridgeCall) => {
      const call = { cmd: String(message?.cmd), args: message?.args ?? {} }
      calls.push(call)
      return answer(call.cmd, call.args)
    })
    await page.addInitScript(shimScript(web.assetBase))
    page.on('console', (msg) => consoleLines.push(`${msg.type()}: ${msg.text()}`))
    page.on('pageerror', (err) => consoleLines.push(`pageerror: ${err.message}`))
    page.on('websocket', (ws) => {
      ws.on('framesent', (frame) => {
        if (typeof frame.payload !== 'string') return
        try {
          frames.push(JSON.parse(frame.payload) as SentMessage)
        } catch {
          // not an envelope; nothing to count
        }
      })
    })

    const givePort = async () => {
      portKnown = true
      await page
        .evaluate((port) => window.__veltraEvent?.('sidecar-port', port), server.port)
        .catch(() => {}) // a page between documents loses the event, as in the desktop
    }

    const shim: ShimPage = {
      page,
      context,
      calls,
      frames,
      consoleLines,
      async open(pathname) {
        await page.goto(web.origin + pathname)
        if (options.port === 'late' && portTimer === null) {
          portTimer = setTimeout(() => void givePort(), options.portDelayMs ?? 10_000)
        }
      },
      givePort,
      sent: (msgId) => frames.filter((f) => f.msgId === msgId),
      windowCommands: () => calls.filter((c) => c.cmd.startsWith('window.') || c.cmd === 'launch_updater_and_exit'),
      async screenshot(name) {
        await mkdir(SCREENSHOT_DIR, { recursive: true })
        const file = path.join(SCREENSHOT_DIR, `${name}.png`)
        await page.screenshot({ path: file })
        return file
      },
      async close() {
        if (portTimer) clearTimeout(portTimer)
        await context.close()
      },
    }
    pages.push(shim)
    return shim
  }

  return {
    server,
    web,
    browser,
    newPage,
    async close() {
      await Promise.allSettled(pages.map((p) => p.close()))
      await Promise.allSettled([browser.close(), web.close(), server.stop()])
    },
  }
}

declare global {
  interface Window {
    __veltraHarness: (message: BridgeCall) => Promise<unknown>
    __veltraEvent?: (name: string, payload: unknown) => void
  }
}
