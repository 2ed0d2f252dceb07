import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { initResourcePaths, resetResourcePathsForTests, resolveResourcePath, resourceIconUrl } from '@/api/resources'
import { installBridge, removeBridge } from '../fakes'

beforeEach(() => {
  resetResourcePathsForTests()
  vi.spyOn(console, 'log').mockImplementation(() => {})
})
afterEach(() => removeBridge())

const asset = (p: string) => 'asset://localhost/' + encodeURIComponent(p)

describe('resolveResourcePath', () => {
  it.each([
    ['C:\\Game', 'Assets/Videos/a.mp4', asset('C:\\Game\\Assets\\Videos\\a.mp4')],
    ['/opt/game', 'Assets/Videos/a.mp4', asset('/opt/game/Assets/Videos/a.mp4')],
    ['/opt/game/', 'Data/场景/About/Preview.png', asset('/opt/game/Data/场景/About/Preview.png')],
    ['/opt/game', '', ''],
  ])('with base %j resolves %j', async (base, rel, want) => {
    installBridge({ get_resource_dir: () => base })
    await initResourcePaths()
    expect(resolveResourcePath(rel)).toBe(want)
  })

  it('without a base path gives a /resources/ URL', () => {
    expect(resolveResourcePath('Assets/Videos/a.mp4')).toBe('/resources/Assets/Videos/a.mp4')
    expect(resolveResourcePath('')).toBe('')
  })
})

describe('initResourcePaths', () => {
  it('falls back to the program folder when the resource folder is refused', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    installBridge({
      get_resource_dir: () => {
        throw new Error('resource dir not available')
      },
      get_app_dir: () => '/usr/games/veltrafab',
    })
    await initResourcePaths()
    expect(warn).toHaveBeenCalledWith('get_resource_dir failed, falling back to get_app_dir')
    expect(resolveResourcePath('Assets/Audio/1.mp3')).toBe(asset('/usr/games/veltrafab/Assets/Audio/1.mp3'))
  })

  it('keeps the previous base path when both commands fail, and never rejects', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    installBridge({ get_resource_dir: () => '/first' })
    await initResourcePaths()
    const fail = () => {
      throw new Error('nope')
    }
    installBridge({ get_resource_dir: fail, get_app_dir: fail })
    await expect(initResourcePaths()).resolves.toBeUndefined()
    expect(resolveResourcePath('x/y')).toBe(asset('/first/x/y'))
  })
})

describe('resourceIconUrl', () => {
  it.each([
    ['coal.png', '/icons/resources/coal.png'],
    ['ores/iron ore.png', '/icons/resources/ores/iron%20ore.png'],
    ['../../secret/a.png', '/icons/resources/secret/a.png'],
    ['./x/../y.png?v=1#z', '/icons/resources/x/y.png%3Fv%3D1%23z'],
    ['', ''],
  ])('keeps the game data\'s icon %j below the icon folder', (icon, url) => {
    expect(resourceIconUrl(icon)).toBe(url)
  })
})
