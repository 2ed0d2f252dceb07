// A player's page on the game screen, with what the canvas tests read and do
// beyond the harness: the messages the page received, and requests sent on
// the page's own connection for the set-up steps that belong to other panels.
import { afterAll, beforeAll, expect } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import { startHarness, type Harness, type SentMessage, type ShimPage } from './harness'
import { navigateInApp } from './loadingTrace'

export const Msg = {
  CREATE_BUILDING_REQUEST: 2001,
  CREATE_BUILDING_RESPONSE: 2002,
  DELETE_BUILDING_REQUEST: 2003,
  UPDATE_BUILDING_CONFIG_REQUEST: 2005,
  UPDATE_BUILDING_CONFIG_RESPONSE: 2006,
  SET_ACTIVE_RESEARCH_REQUEST: 2009,
  CREATE_CONVEYOR_REQUEST: 3001,
  CREATE_CONVEYOR_RESPONSE: 3002,
  DELETE_CONVEYOR_REQUEST: 3003,
  REQUEST_FULL_SYNC: 4001,
  FULL_SYNC_RESPONSE: 4002,
  TECH_UNLOCK_NOTIFY: 4006,
  SWITCH_WORLD_REQUEST: 5003,
} as const

export interface Received {
  msgId: number
  payload: Record<string, unknown>
}

export interface SyncBuilding {
  id: string
  buildingDefId: string
  type: string
  position: { x: number; y: number }
}
export interface SyncConnection {
  id: string
  sourceBuildingId: string
  targetBuildingId: string
}
export interface FullSync {
  buildings: SyncBuilding[]
  connections: SyncConnection[] | null
  worlds: Array<{ id: string; parentWorldId?: string }>
  currentWorldId: string
}

declare global {
  interface Window {
    __gameSocket?: WebSocket
    __received?: Received[]
    __syncsAsked?: number
  }
}

// Keeps the page's game socket, every message it receives and how many full
// syncs were asked for on it.
export function captureSocket(): void {
  const Native = window.WebSocket
  const received: Received[] = []
  window.__received = received
  window.__syncsAsked = 0
  window.WebSocket = class extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols)
      window.__gameSocket = this
      this.addEventListener('message', (ev) => {
        try {
          received.push(JSON.parse(String(ev.data)) as Received)
        } catch {
          // not an envelope
        }
      })
    }

    override send(data: string | ArrayBufferLike | Blob | ArrayBufferView): void {
      // the envelope's id leads the text; 4001 asks for a full sync (this runs in the page, without Msg)
      if (typeof data === 'string' && /^\{\s*"msgId"\s*:\s*4001\b/.test(data)) window.__syncsAsked!++
      super.send(data)
    }
  } as typeof WebSocket
}

export class GamePage {
  constructor(readonly app: ShimPage) {}

  get page(): Page {
    return this.app.page
  }

  screenshot(name: string): Promise<string> {
    return this.app.screenshot(name)
  }

  sent(msgId: number): SentMessage[] {
    return this.app.sent(msgId)
  }

  /** Every game message the page sent from this mark on. */
  mark(): () => SentMessage[] {
    const from = this.app.frames.length
    return () => this.app.frames.slice(from).filter((f) => f.msgId !== 1003)
  }

  async received(msgId: number): Promise<Received[]> {
    return this.page.evaluate((id) => (window.__received ?? []).filter((m) => m.msgId === id), msgId)
  }

  /** Waits for the n-th message of an id (counted from the page's start) and returns it. */
  async waitReceived(msgId: number, count: number): Promise<Record<string, unknown>> {
    await this.page.waitForFunction(([id, n]) => (window.__received ?? []).filter((m) => m.msgId === id).length >= n, [msgId, count] as const, {
      timeout: 20_000,
    })
    return (await this.received(msgId))[count - 1]!.payload
  }

  async syncCount(): Promise<number> {
    return (await this.received(Msg.FULL_SYNC_RESPONSE)).length
  }

  async lastSync(): Promise<FullSync> {
    const all = await this.received(Msg.FULL_SYNC_RESPONSE)
    return all.at(-1)!.payload as unknown as FullSync
  }

  /** Sends a request on the page's own connection (set-up that another panel does for a player). */
  async inject(msgId: number, payload: unknown): Promise<void> {
    await this.page.evaluate(
      ([id, p]) => window.__gameSocket!.send(JSON.stringify({ msgId: id, seq: 0, timestamp: Date.now(), payload: p })),
      [msgId, payload] as const,
    )
  }

  /** Asks for a full sync and waits until the canvas got it. */
  async sync(): Promise<FullSync> {
    const n = await this.syncCount()
    await this.inject(Msg.REQUEST_FULL_SYNC, {})
    await this.waitReceived(Msg.FULL_SYNC_RESPONSE, n + 1)
    await this.settle()
    return this.lastSync()
  }

  /** Waits until every full sync asked for on the page's connection has arrived (one reply each, in order). */
  async syncsAnswered(): Promise<void> {
    await this.page.waitForFunction(
      (id) => (window.__received ?? []).filter((m) => m.msgId === id).length >= (window.__syncsAsked ?? 0),
      Msg.FULL_SYNC_RESPONSE,
      { timeout: 20_000 },
    )
  }

  /**
   * Drags a node from `from` to `to`, then waits for the server's answer to
   * its new place and the full sync that answer asks for while a building is
   * selected: a sync arriving later would put every node where the server has
   * it over whatever the canvas did meanwhile (an undo).
   */
  async moveNode(from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
    const replies = (await this.received(Msg.UPDATE_BUILDING_CONFIG_RESPONSE)).length
    await this.drag(from, to)
    await this.waitReceived(Msg.UPDATE_BUILDING_CONFIG_RESPONSE, replies + 1)
    await this.syncsAnswered()
    await this.settle()
  }

  /** Lets the canvas draw what it was given. */
  async settle(): Promise<void> {
    await this.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))))
  }

  node(title: string): Locator {
    return this.page.locator('g.lf-node-content', { has: this.page.locator('.row-node-header', { hasText: title }) })
  }

  /**
   * The node with that title drawn nearest to a point of the page, located by
   * its drawn position (the order of nodes changes as they come to the front).
   */
  async nodeNear(title: string, point: { x: number; y: number }): Promise<Locator> {
    let best: { x: string; y: string } | null = null
    let bestDistance = Infinity
    for (const candidate of await this.node(title).all()) {
      const fo = candidate.locator('foreignObject')
      const c = await this.centre(fo)
      const d = Math.hypot(c.x - point.x, c.y - point.y)
      if (d < bestDistance) [best, bestDistance] = [{ x: (await fo.getAttribute('x'))!, y: (await fo.getAttribute('y'))! }, d]
    }
    if (!best) throw new Error(`no node ${title}`)
    return this.page.locator('g.lf-node-content', { has: this.page.locator(`foreignObject[x="${best.x}"][y="${best.y}"]`) })
  }

  /** Title, position and size of every node as drawn (canvas coordinates). */
  async drawnNodes(): Promise<string[]> {
    return this.page.evaluate(() =>
      [...document.querySelectorAll('.lf-canvas-overlay foreignObject')].map(
        (f) => `${f.textContent?.slice(0, 12)}@${f.getAttribute('x')},${f.getAttribute('y')},${f.getAttribute('height')}`,
      ),
    )
  }

  async transform(): Promise<string | null> {
    return this.page.locator('.lf-canvas-overlay > g').first().getAttribute('transform')
  }

  async centre(locator: Locator): Promise<{ x: number; y: number }> {
    const box = await locator.boundingBox()
    if (!box) throw new Error('element not on screen')
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 }
  }

  /** Drags with the mouse in small steps, as a hand does. */
  async drag(from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
    await this.page.mouse.move(from.x, from.y)
    await this.page.mouse.down()
    await this.page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 5 })
    await this.page.mouse.move(to.x, to.y, { steps: 5 })
    await this.page.mouse.up()
  }

  /** Drags a definition from the building list onto the canvas and waits for the server's building. */
  async place(defName: string, at: { x: number; y: number }): Promise<void> {
    const n = await this.syncCount()
    const cell = this.page.locator('.building-cell', { hasText: defName }).first()
    // The list opens with most groups and categories collapsed: open them all, as a player would.
    if (!(await cell.isVisible())) {
      for (const kind of ['group', 'category']) {
        const shut = this.page.locator(`.building-${kind}-header`, { hasText: '▶' })
        while ((await shut.count()) > 0) await shut.first().click()
      }
    }
    await this.drag(await this.centre(cell), at)
    await this.waitReceived(Msg.FULL_SYNC_RESPONSE, n + 1)
    await this.settle()
  }

  /**
   * Draws a conveyor from a node's output anchor to another node's input
   * anchor, and waits for the server's answer (and the full sync a success brings).
   */
  async connect(from: Locator, to: Locator): Promise<Record<string, unknown>> {
    const replies = (await this.received(Msg.CREATE_CONVEYOR_RESPONSE)).length
    const syncs = await this.syncCount()
    await this.drag(await this.centre(from), await this.centre(to))
    const reply = await this.waitReceived(Msg.CREATE_CONVEYOR_RESPONSE, replies + 1)
    if (reply.code === 0) await this.waitReceived(Msg.FULL_SYNC_RESPONSE, syncs + 1)
    await this.settle()
    return reply
  }

  /** A point on an edge's curve, in page coordinates. */
  async edgePoint(index: number): Promise<{ x: number; y: number }> {
    return this.page.evaluate((i) => {
      const path = document.querySelectorAll<SVGPathElement>('.lf-edge-append path')[i]
      if (!path) throw new Error('no such edge')
      const p = path.getPointAtLength(path.getTotalLength() / 2)
      const m = path.getScreenCTM()!
      return { x: p.x * m.a + p.y * m.c + m.e, y: p.x * m.b + p.y * m.d + m.f }
    }, index)
  }

  async edgeCount(): Promise<number> {
    return this.page.locator('.lf-edge').count()
  }

  async toasts(): Promise<string[]> {
    return this.page.locator('#toast-container .toast').allTextContents()
  }

  async waitToast(text: string): Promise<void> {
    await this.page.locator('#toast-container .toast', { hasText: text }).first().waitFor({ timeout: 10_000 })
  }
}

/** A player logged in with the Login screen, on the game screen with the first full sync drawn. */
export async function enterGame(h: Harness, username: string): Promise<GamePage> {
  const app = await h.newPage({ viewport: { width: 1400, height: 900 } })
  await app.page.addInitScript(captureSocket)
  await app.open('/')
  await app.page.waitForURL('**/menu', { timeout: 20_000 })
  await navigateInApp(app.page, '/login')
  const form = app.page.getByPlaceholder('请输入用户名')
  if (!(await form.isVisible())) await app.page.getByRole('button', { name: '立即体验' }).click()
  await form.fill(username)
  await app.page.getByPlaceholder('请输入密码').fill('secret')
  await app.page.getByPlaceholder('请输入密码').press('Enter')
  await app.page.waitForURL('**/menu', { timeout: 10_000 })
  await navigateInApp(app.page, '/game')
  const game = new GamePage(app)
  await game.waitReceived(Msg.FULL_SYNC_RESPONSE, 1)
  await app.page.locator('.lf-canvas-overlay').waitFor()
  await game.settle()
  expect(app.page.url()).toMatch(/\/game$/)
  return game
}

/** A harness and a player on the game screen for the tests of one file, closed after them. */
export function playerForFile(username: string): { readonly game: GamePage } {
  let h: Harness | undefined
  let game: GamePage | undefined
  beforeAll(async () => {
    h = await startHarness()
    game = await enterGame(h, username)
  })
  afterAll(async () => h?.close())
  return {
    get game(): GamePage {
      if (!game) throw new Error('the game page is not open')
      return game
    },
  }
}
