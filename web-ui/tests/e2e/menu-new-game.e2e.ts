// The new-game screen against the real server's scenario scan of the shipped data.
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { RESOURCE_DIR, startHarness, type Harness } from './harness'
import { MSG, openMenu, panelTitled, poll, press, rewriteMessages, type MenuPage } from './menuHelpers'

let h: Harness
beforeAll(async () => {
  h = await startHarness()
})
afterAll(async () => h?.close())

async function openNewGame(app: MenuPage): Promise<void> {
  await press(app.page, '单人游戏')
  await press(app.page, '创建游戏')
  await panelTitled(app.page, '开始新游戏').waitFor()
  await app.page.getByTestId('scenario-row').first().waitFor()
}

// A scenario the scan does not know, put into the list on its way to the page.
const ghost = {
  id: 'ghost_scenario',
  name: '失落的场景',
  description: '<img src=x onerror="window.__pwned=1">',
  author: '无名',
  version: '0.0.1',
  source: 'mods',
  previewPath: '',
  required: false,
  enabled: true,
}

function withGhost(p: { msgId: number; payload: Record<string, unknown> }) {
  if (p.msgId === MSG.LIST_SCENARIOS_RESPONSE) {
    p.payload.scenarios = [...((p.payload.scenarios as unknown[]) ?? []), ghost]
  }
  return p
}

describe('new game', () => {
  it('groups the scenarios by source, selects the first and starts the chosen one', async () => {
    const app = await openMenu(h)
    await openNewGame(app)
    const list = app.page.getByTestId('scenario-list')
    expect((await list.innerText()).split('\n').map((l) => l.trim()).filter(Boolean)).toEqual([
      '主要游戏场景:',
      '沙盒模式',
      '荒原求生',
      '扩展游戏场景 (Mods):',
      '精密电子扩展',
    ])
    const selected = app.page.locator('[data-testid=scenario-row].is-selected')
    expect(await selected.textContent()).toContain('沙盒模式')
    const detail = app.page.getByTestId('scenario-detail')
    await detail.getByText('v1.0.0').waitFor()
    await detail.getByText('Veltrafab 开发组').waitFor()

    const preview = app.page.getByTestId('scenario-preview')
    const expected = h.web.assetBase + encodeURIComponent(path.join(RESOURCE_DIR, 'Data/Sandbox/About/Preview.png'))
    expect(await preview.getAttribute('src')).toBe(expected)
    await poll(() => preview.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBeGreaterThan(0)
    await app.screenshot('menu-new-game')

    await app.page.getByTestId('scenario-row').filter({ hasText: '精密电子扩展' }).click()
    await detail.getByText('精密电子扩展').waitFor()
    expect(await preview.getAttribute('src')).toBe(
      h.web.assetBase + encodeURIComponent(path.join(RESOURCE_DIR, 'Mods/PrecisionElectronics/About/Preview.png')),
    )
    await press(app.page, '下一步')
    await app.page.waitForURL('**/game', { timeout: 15_000 })
    expect(app.sent(MSG.LOGIN_REQUEST).at(-1)!.payload).toEqual({
      username: 'Player',
      password: '',
      scenarioId: 'precision_electronics',
    })
    expect(await app.page.evaluate(() => [localStorage.getItem('username'), !!localStorage.getItem('token')])).toEqual([
      'Player',
      true,
    ])
    await app.close()
  })

  it('shows the server\'s refusal, and the fallback when it has no text', async () => {
    let blankRefusal = false
    const app = await openMenu(h, {
      prepare: (a) =>
        rewriteMessages(a, {
          toPage: (p) => {
            withGhost(p)
            if (blankRefusal && p.msgId === MSG.LOGIN_RESPONSE) p.payload.message = ''
            return p
          },
        }),
    })
    await openNewGame(app)
    await app.page.getByTestId('scenario-row').filter({ hasText: '失落的场景' }).click()
    // Texts from the server are shown as text, never as markup.
    await app.page.getByText(ghost.description).waitFor()
    expect(await app.page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined()

    await press(app.page, '下一步')
    const error = app.page.getByTestId('menu-error')
    await poll(() => error.textContent()).toBe('failed to load scenario: scenario not found: ghost_scenario')
    expect(app.page.url()).toMatch(/\/menu$/)
    expect(await app.page.getByRole('button', { name: '下一步', exact: true }).isEnabled()).toBe(true)
    await app.screenshot('menu-new-game-refused')

    blankRefusal = true
    await press(app.page, '下一步')
    await poll(() => error.textContent()).toBe('进入游戏失败')
    await app.close()
  })
})
