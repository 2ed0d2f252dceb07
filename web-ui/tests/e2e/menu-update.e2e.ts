// The update check on every menu visit, its dialog and the settings row, with
// the manifest the shell's fetch_url answers chosen by each test.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { startHarness, type Harness } from './harness'
import { openedWindows, openMenu, panelTitled, poll, press, recordWindowOpen, refuseCommand, revisitMenu, type MenuPage } from './menuHelpers'

const ROOT = 'https://veltrafab.example.com/'
const MANIFEST_URL = 'https://veltrafab.example.com/releases/updates/update.json'

let h: Harness
let app: MenuPage
// What the update server answers right now; a function of the test's choosing.
let manifest: () => unknown = () => ({ version: '0.1.2' })

beforeAll(async () => {
  h = await startHarness()
  app = await openMenu(h, {
    manifest: () => manifest(),
    prepare: async (a) => {
      await recordWindowOpen(a)
      await refuseCommand(a, 'launch_updater_and_exit', 'updater not found: /opt/veltrafab/updater')
    },
  })
})
afterAll(async () => h?.close())

const dialog = () => app.page.getByRole('dialog', { name: '发现新版本' })
const row = () => app.page.getByTestId('update-row')
const fetches = () => app.calls.filter((c) => c.cmd === 'fetch_url')

async function settingsRow(): Promise<void> {
  await press(app.page, '设置')
  await panelTitled(app.page, '设置').waitFor()
  await app.page.getByRole('tab', { name: '其他' }).click()
  await row().waitFor()
}

async function visit(answer: () => unknown): Promise<void> {
  manifest = answer
  const before = fetches().length
  await revisitMenu(app)
  await poll(() => fetches().length).toBe(before + 1)
}

describe('update check', () => {
  it('finds the same version up to date: no dialog, and the row says so', async () => {
    await settingsRow()
    await poll(() => row().getAttribute('data-status')).toBe('up-to-date')
    expect(fetches()[0]!.args).toEqual({ url: MANIFEST_URL })
    expect(await row().innerText()).toContain('已是最新版本')
    expect(await dialog().count()).toBe(0)
    await app.screenshot('menu-update-up-to-date')
  })

  it('opens the dialog again from the row when the server now offers more', async () => {
    manifest = () => ({ version: '0.2.0', notes: '第一行\n<b>第二行</b>' })
    await press(app.page, '检查更新')
    await dialog().waitFor()
    expect(await dialog().innerText()).toContain('新版本: 0.2.0')
    // Notes are text with their line breaks, never markup.
    const notes = dialog().locator('.update-notes')
    expect(await notes.textContent()).toBe('第一行\n<b>第二行</b>')
    expect(await notes.locator('b').count()).toBe(0)
    await app.screenshot('menu-update-dialog')
    await press(app.page, '稍后再说')
    await dialog().waitFor({ state: 'detached' })
    expect(await row().innerText()).toContain('发现新版本: 0.2.0')
    await press(app.page, '返回')
  })

  it.each([
    ['0.2.0', { version: '0.2.0', full_url: 'https://downloads.example.org/veltrafab-0.2.0.zip' }, 'https://downloads.example.org/veltrafab-0.2.0.zip'],
    ['0.1.1 without a download page', { version: '0.1.1' }, ROOT],
    ['a download page that is not https', { version: '0.3.0', full_url: 'http://downloads.example.org/x' }, ROOT],
  ])('offers %s on the next visit and opens its download page', async (_name, answer, opened) => {
    await visit(() => answer)
    await dialog().waitFor()
    expect(await dialog().innerText()).toContain(`新版本: ${answer.version}`)
    const before = (await openedWindows(app)).length
    await press(app.page, '下载完整包')
    expect((await openedWindows(app)).slice(before)).toEqual([[opened, '_blank', 'noopener,noreferrer']])
    // A click outside the dialog closes it.
    await app.page.getByTestId('update-overlay').click({ position: { x: 10, y: 10 } })
    await dialog().waitFor({ state: 'detached' })
  })

  it('starts the updater on consent and shows its refusal in the row', async () => {
    await visit(() => ({ version: '0.2.0' }))
    await dialog().waitFor()
    await press(app.page, '立即更新')
    await poll(() => app.calls.filter((c) => c.cmd === 'launch_updater_and_exit').length).toBe(1)
    await press(app.page, '稍后再说')
    await settingsRow()
    await poll(() => row().getAttribute('data-status')).toBe('error')
    const error = row().locator('.update-error')
    expect(await error.textContent()).toBe('updater not found: /opt/veltrafab/updater')
    expect(await error.evaluate((e) => getComputedStyle(e).color)).toBe('rgb(238, 85, 85)')
    await app.screenshot('menu-update-error')
    await press(app.page, '返回')
  })

  it('shows a failed check in the row and keeps the menu usable', async () => {
    await visit(() => {
      throw new Error('request failed: error sending request for url')
    })
    expect(await dialog().count()).toBe(0)
    await settingsRow()
    await poll(() => row().locator('.update-error').textContent()).toBe('request failed: error sending request for url')
    await press(app.page, '返回')
  })
})
