import { beforeEach, describe, expect, it, vi } from 'vitest'
import { UPDATE_MANIFEST_URL, UPDATE_SERVER_URL } from '../../../src/api/backend'

// The shell's commands as the update check sees them: each call waits for the
// test to answer it.
const calls: Array<{ cmd: string; args: unknown; resolve: (v: unknown) => void; reject: (e: unknown) => void }> = []
vi.mock('@/platform/core', () => ({
  invoke: (cmd: string, args: unknown) =>
    new Promise((resolve, reject) => calls.push({ cmd, args, resolve, reject })),
}))

async function fresh() {
  vi.resetModules()
  calls.length = 0
  const { useUpdateCheck } = await import('../../../src/composables/useUpdateCheck')
  return useUpdateCheck()
}

const flush = () => new Promise((r) => setTimeout(r, 0))

describe('useUpdateCheck', () => {
  beforeEach(() => vi.restoreAllMocks())

  it('reads the manifest through fetch_url and offers a newer version', async () => {
    const check = await fresh()
    expect(check.status.value).toBe('idle')
    const done = check.checkForUpdate()
    expect(check.status.value).toBe('checking')
    expect(calls[0].cmd).toBe('fetch_url')
    expect(calls[0].args).toEqual({ url: UPDATE_MANIFEST_URL })
    calls[0].resolve({ version: '0.2.0', notes: 'a\nb' })
    await done
    expect(check.status.value).toBe('available')
    expect(check.newVersion.value).toBe('0.2.0')
    expect(check.updateNotes.value).toBe('a\nb')
    expect(check.fullDownloadUrl.value).toBe(UPDATE_SERVER_URL)
  })

  it('shares one state between every user', async () => {
    const first = await fresh()
    const { useUpdateCheck } = await import('../../../src/composables/useUpdateCheck')
    const second = useUpdateCheck()
    void first.checkForUpdate()
    calls[0].resolve({ version: '0.1.2' })
    await flush()
    expect(second.status.value).toBe('up-to-date')
  })

  it('shows the rejection text of a failed check and of a failed updater start', async () => {
    const check = await fresh()
    void check.checkForUpdate()
    calls[0].reject('request failed: status 404')
    await flush()
    expect([check.status.value, check.errorMsg.value]).toEqual(['error', 'request failed: status 404'])

    void check.applyUpdate()
    expect([check.status.value, check.errorMsg.value]).toEqual(['updating', ''])
    expect(calls[1].cmd).toBe('launch_updater_and_exit')
    calls[1].reject(new Error('updater not found: /opt/game/updater'))
    await flush()
    expect([check.status.value, check.errorMsg.value]).toEqual(['error', 'updater not found: /opt/game/updater'])
  })

  it('drops a check answer that arrives after the updater was started', async () => {
    const check = await fresh()
    void check.checkForUpdate()
    void check.applyUpdate()
    calls[0].resolve({ version: '0.1.2' })
    await flush()
    expect(check.status.value).toBe('updating')
  })

  it('opens the manifest page only when it is https', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    const check = await fresh()
    void check.checkForUpdate()
    calls[0].resolve({ version: '9', full_url: 'javascript:alert(1)' })
    await flush()
    check.openDownloadPage()
    expect(open).toHaveBeenLastCalledWith(UPDATE_SERVER_URL, '_blank', 'noopener,noreferrer')
  })
})
