// Helpers of the menu's end-to-end tests: reaching the menu, leaving and
// re-entering it, talking to the game server beside the page, and rewriting
// single protocol messages on their way.
import { readFile, rm, writeFile } from 'node:fs/promises'
import path from 'node:path'
import { expect } from 'vitest'
import type { Page } from 'playwright-core'
import type { SaveSlot } from '../../src/api/protocol'
import type { Harness, PageOptions, ShimPage } from './harness'
import { navigateInApp } from './loadingTrace'

/** Waits for a condition the page reaches by itself; generous, for a loaded machine. */
export function poll<T>(read: () => T | Promise<T>) {
  return expect.poll(read, { timeout: 15_000, interval: 50 })
}

export const MSG = {
  LOGIN_REQUEST: 1001,
  LOGIN_RESPONSE: 1002,
  LIST_SAVES_REQUEST: 6001,
  LIST_SAVES_RESPONSE: 6002,
  SAVE_GAME_REQUEST: 6003,
  DELETE_SAVE_REQUEST: 6007,
  LIST_SCENARIOS_RESPONSE: 7002,
  LIST_MODS_REQUEST: 7003,
  SET_MOD_ENABLED_REQUEST: 7005,
  UPDATE_SETTINGS_REQUEST: 8003,
} as const

export interface MenuPageOptions extends PageOptions {
  /** Runs before the first page load (routes, init scripts). */
  prepare?: (app: ShimPage) => Promise<void>
}

export interface MenuPage extends ShimPage {
  /** Payloads of the game messages the page received with that id. */
  received(msgId: number): unknown[]
}

/** A page that went through Loading and shows the main menu. */
export async function openMenu(h: Harness, options: MenuPageOptions = {}): Promise<MenuPage> {
  const shim = await h.newPage(options)
  const inbound: Array<{ msgId: number; payload: unknown }> = []
  shim.page.on('websocket', (ws) => {
    ws.on('framereceived', (frame) => {
      if (typeof frame.payload !== 'string') return
      try {
        inbound.push(JSON.parse(frame.payload) as { msgId: number; payload: unknown })
      } catch {
        // not an envelope
      }
    })
  })
  const app: MenuPage = Object.assign(shim, {
    received: (msgId: number) => inbound.filter((m) => m.msgId === msgId).map((m) => m.payload),
  })
  await options.prepare?.(app)
  await app.open('/')
  await app.page.waitForURL('**/menu', { timeout: 30_000 })
  await panelTitled(app.page, '主菜单').waitFor()
  return app
}

/** The menu panel whose header reads `title`. */
export function panelTitled(page: Page, title: string) {
  return page.locator('[data-menu-panel]').filter({ has: page.locator('.menu-panel-header', { hasText: title }) })
}

/** Clicks a menu button by its exact text. */
export async function press(page: Page, label: string): Promise<void> {
  await page.getByRole('button', { name: label, exact: true }).click()
}

/** Leaves the menu for another screen and enters it again: a new visit. */
export async function revisitMenu(app: ShimPage): Promise<void> {
  const loggedIn = await app.page.evaluate(() => !!localStorage.getItem('token') && !!localStorage.getItem('playerId'))
  await navigateInApp(app.page, loggedIn ? '/game' : '/login')
  await app.page.locator('.menu-view').waitFor({ state: 'detached' })
  await navigateInApp(app.page, '/menu')
  await panelTitled(app.page, '主菜单').waitFor()
}

/**
 * Sends requests to the game server on a connection of its own (from inside
 * the page, whose origin the server admits) and returns each reply's payload.
 */
export async function serverRequests(
  app: ShimPage,
  port: number,
  requests: Array<{ msgId: number; payload: unknown }>,
): Promise<unknown[]> {
  return app.page.evaluate(
    async ({ port, requests }) => {
      const ws = new WebSocket(`ws://localhost:${port}/ws`)
      await new Promise((ok, fail) => {
        ws.onopen = ok
        ws.onerror = fail
      })
      const replies: unknown[] = []
      for (const [i, r] of requests.entries()) {
        const reply = new Promise((ok) => {
          ws.onmessage = (e) => {
            const packet = JSON.parse(String(e.data))
            if (packet.msgId === r.msgId + 1) ok(packet.payload)
          }
        })
        ws.send(JSON.stringify({ msgId: r.msgId, seq: i + 1, timestamp: Date.now(), payload: r.payload }))
        replies.push(await reply)
      }
      ws.close()
      return replies
    },
    { port, requests },
  )
}

/** Makes a game and saves it into the given slots, one after the other. */
export async function makeSaves(h: Harness, app: ShimPage, slots: Array<{ id: string; name: string }>): Promise<void> {
  const replies = await serverRequests(app, h.server.port, [
    { msgId: MSG.LOGIN_REQUEST, payload: { username: 'Player' } },
    ...slots.map((s) => ({ msgId: MSG.SAVE_GAME_REQUEST, payload: { saveId: s.id, name: s.name } })),
  ])
  for (const reply of replies) if ((reply as { code: number }).code !== 0) throw new Error(`save set-up failed: ${JSON.stringify(reply)}`)
}

/**
 * A game's last connection ending makes the server write the autosave slot
 * (leaving keeps the game). A test that counts its own slots waits for that
 * write, so it cannot land beside an edit of the index, then takes the slot
 * off the disk, so the page never hears of it.
 */
export async function dropLeftGameAutosave(h: Harness): Promise<void> {
  const saves = path.join(h.server.home, '.config/veltra-client/saves')
  const listed = async () => {
    const text = await readFile(path.join(saves, 'metadata.json'), 'utf8').catch(() => '{"saves":[]}')
    return (JSON.parse(text) as { saves: SaveSlot[] }).saves.some((s) => s.id === 'autosave')
  }
  await poll(listed).toBe(true)
  await editSlotIndex(h, (slots) => {
    slots.splice(slots.findIndex((s) => s.id === 'autosave'), 1)
  })
  await rm(path.join(saves, 'autosave.sav'), { force: true })
}

/** Changes entries of the server's slot index on disk (the server reads it on every list). */
export async function editSlotIndex(h: Harness, change: (slots: SaveSlot[]) => void): Promise<void> {
  const file = path.join(h.server.home, '.config/veltra-client/saves/metadata.json')
  const index = JSON.parse(await readFile(file, 'utf8')) as { version: number; saves: SaveSlot[] }
  change(index.saves)
  await writeFile(file, JSON.stringify(index, null, 2))
}

type Packet = { msgId: number; seq: number; timestamp: number; payload: Record<string, unknown> }

/**
 * Routes the page's game socket through the test: `toServer` and `toPage` may
 * rewrite a packet on its way (return it changed, or as it came).
 */
export async function rewriteMessages(
  app: ShimPage,
  rewrite: { toServer?: (p: Packet) => Packet; toPage?: (p: Packet) => Packet },
): Promise<void> {
  await app.page.routeWebSocket(/\/ws$/, (ws) => {
    const server = ws.connectToServer()
    ws.onMessage((m) => {
      const p = JSON.parse(String(m)) as Packet
      server.send(JSON.stringify(rewrite.toServer ? rewrite.toServer(p) : p))
    })
    server.onMessage((m) => {
      const p = JSON.parse(String(m)) as Packet
      ws.send(JSON.stringify(rewrite.toPage ? rewrite.toPage(p) : p))
    })
  })
}

/** Records window.open calls instead of opening anything. */
export async function recordWindowOpen(app: ShimPage): Promise<void> {
  await app.page.addInitScript(() => {
    const opened: unknown[][] = []
    ;(window as unknown as { __opened: unknown[][] }).__opened = opened
    window.open = (...args: unknown[]) => {
      opened.push(args)
      return null
    }
  })
}

export async function openedWindows(app: ShimPage): Promise<unknown[][]> {
  return app.page.evaluate(() => (window as unknown as { __opened: unknown[][] }).__opened)
}

/** Makes the shell refuse `cmd` with `text`, after the harness recorded the call. */
export async function refuseCommand(app: ShimPage, cmd: string, text: string): Promise<void> {
  await app.page.addInitScript(
    ({ cmd, text }) => {
      type Call = { cmd: string; args: Record<string, unknown> }
      const shell = window as unknown as { webkit: { messageHandlers: { veltra: { postMessage(m: Call): Promise<unknown> } } } }
      const handler = shell.webkit.messageHandlers.veltra
      const forward = handler.postMessage.bind(handler)
      handler.postMessage = async (message: Call) => {
        const answer = await forward(message)
        if (message.cmd === cmd) throw new Error(text)
        return answer
      }
    },
    { cmd, text },
  )
}
