// The play-through's view of the game screen beyond the canvas helpers: the
// panels, the tech tree chart and the world navigator, as a player reads them.
import type { Locator } from 'playwright-core'
import { Msg, type GamePage } from './canvasPage'

/** The building list's cell of a definition, by its id. */
export const cell = (game: GamePage, defId: string): Locator => game.page.locator(`.building-cell[data-building-id="${defId}"]`)

/** The inventory panel's amount text of a resource ("12/200"), or null without an entry. */
export async function inventoryAmount(game: GamePage, resourceId: string): Promise<string | null> {
  const entry = game.page.locator(`.inventory-entry[data-resource-id="${resourceId}"] .inventory-amount`)
  return (await entry.count()) > 0 ? entry.textContent() : null
}

/** Clicks a node on the canvas by its drawn title and waits for the building panel. */
export async function openPanel(game: GamePage, node: Locator): Promise<Locator> {
  await node.locator('.row-node-header').click()
  const panel = game.page.locator('.building-config-panel')
  await panel.waitFor()
  return panel
}

/** Closes the building panel by a click on the blank canvas. */
export async function closePanel(game: GamePage): Promise<void> {
  const box = (await game.page.locator('.canvas-container').boundingBox())!
  await game.page.mouse.click(box.x + 40, box.y + box.height - 60)
  await game.page.locator('.building-config-panel').waitFor({ state: 'detached' })
}

/** Width of a bar in percent of its track, from its inline style. */
export async function barWidth(bar: Locator): Promise<number> {
  const style = (await bar.getAttribute('style')) ?? ''
  const m = /width:\s*([\d.]+)%/.exec(style)
  return m ? Number(m[1]) : NaN
}

/**
 * The tech tree chart lays the fixture's two technologies out in one row,
 * 220 px apart and centred in the chart.
 */
export async function techNodePoint(game: GamePage, column: 'first' | 'last'): Promise<{ x: number; y: number }> {
  const box = (await game.page.locator('.tech-chart').boundingBox())!
  return { x: box.x + box.width / 2 + (column === 'first' ? -110 : 110), y: box.y + box.height / 2 }
}

/** The chart canvas's colour at a page point, as #rrggbb. */
export async function chartColour(game: GamePage, point: { x: number; y: number }): Promise<string> {
  return game.page.evaluate(({ x, y }) => {
    const canvas = document.querySelector<HTMLCanvasElement>('.tech-chart canvas')!
    const r = canvas.getBoundingClientRect()
    const scale = canvas.width / r.width
    const [red, green, blue] = canvas.getContext('2d')!.getImageData(Math.round((x - r.left) * scale), Math.round((y - r.top) * scale), 1, 1).data
    return '#' + [red, green, blue].map((v) => v!.toString(16).padStart(2, '0')).join('')
  }, point)
}

/** Waits for the next full sync after an action. */
export async function afterSync(game: GamePage, action: () => Promise<void>): Promise<void> {
  const n = await game.syncCount()
  await action()
  await game.waitReceived(Msg.FULL_SYNC_RESPONSE, n + 1)
  await game.settle()
}
