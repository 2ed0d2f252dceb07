import { waitForServerPort } from '@/api/backend'
import { initResourcePaths } from '@/api/resources'
import { errorText } from '@/platform/errorText'
import { getCurrentWindow } from '@/platform/window'
import type { useLoadingStore } from '@/stores/loading'
import { appTexts, loadingTexts } from '@/texts'

type LoadingStore = ReturnType<typeof useLoadingStore>

export type ProgressFn = (fraction: number) => void

export interface LoadingStep {
  id: string
  text: string
  startPercent: number
  endPercent: number
  execute: (progress: ProgressFn) => Promise<void>
}

/** What the steps reach outside themselves; tests replace parts of it. */
export interface LoadingEnv {
  setTitle: (title: string) => Promise<void>
  waitForServerPort: (timeoutMs: number) => Promise<number>
  initResourcePaths: () => Promise<void>
  loadImage: (src: string) => Promise<void>
  isOnline: () => boolean
  storage: () => Storage
}

export const STARTUP_IMAGES = ['/logo.png', '/icons/arrow.png', '/favicon.svg'] as const

function loadImageElement(src: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const img = new Image()
    img.onload = () => resolve()
    img.onerror = () => reject(new Error(`image failed: ${src}`))
    img.src = src
  })
}

const defaultEnv: LoadingEnv = {
  setTitle: (title) => getCurrentWindow().setTitle(title),
  waitForServerPort,
  initResourcePaths,
  loadImage: loadImageElement,
  isOnline: () => navigator.onLine,
  storage: () => window.localStorage,
}

const T = loadingTexts

export class LoadingPipeline {
  readonly steps: LoadingStep[]
  private readonly store: LoadingStore
  private readonly env: LoadingEnv

  constructor(store: LoadingStore, env: Partial<LoadingEnv> = {}) {
    this.store = store
    this.env = { ...defaultEnv, ...env }
    this.steps = this.buildSteps()
  }

  delay(ms: number): Promise<void> {
    return new Promise((resolve) => setTimeout(resolve, ms))
  }

  // Reads that may throw (storage refused) count as "absent" for the steps
  // that never fail.
  private read(key: string): string | null {
    try {
      return this.env.storage().getItem(key)
    } catch {
      return null
    }
  }

  buildSteps(): LoadingStep[] {
    const env = this.env
    return [
      {
        id: 'boot',
        text: T.steps.boot,
        startPercent: 0,
        endPercent: 5,
        execute: async () => {
          await this.delay(200)
          if (typeof window === 'undefined' || typeof document === 'undefined') throw new Error(T.errors.noBrowser)
        },
      },
      {
        id: 'storage',
        text: T.steps.storage,
        startPercent: 5,
        endPercent: 15,
        execute: async () => {
          const key = '__veltra_storage_test__'
          let ok = false
          try {
            const storage = env.storage()
            storage.setItem(key, '1')
            ok = storage.getItem(key) === '1'
            storage.removeItem(key)
          } catch {
            ok = false
          }
          if (!ok) throw new Error(T.errors.noStorage)
          await this.delay(150)
        },
      },
      {
        id: 'settings',
        text: T.steps.settings,
        startPercent: 15,
        endPercent: 25,
        execute: async () => {
          const raw = this.read('veltra_settings')
          if (raw !== null) {
            try {
              JSON.parse(raw)
            } catch {
              console.warn(T.logs.settingsParseFailed)
            }
          }
          await this.delay(200)
        },
      },
      {
        id: 'platform',
        text: T.steps.platform,
        startPercent: 25,
        endPercent: 35,
        execute: async () => {
          try {
            await env.setTitle(appTexts.productName)
          } catch (err) {
            console.warn('set window title failed:', err)
          }
          let port: number
          try {
            port = await env.waitForServerPort(15000)
          } catch {
            throw new Error(T.errors.backendFailed)
          }
          console.log(T.logs.portReady, port)
          await this.delay(200)
        },
      },
      {
        id: 'savegames',
        text: T.steps.savegames,
        startPercent: 35,
        endPercent: 45,
        execute: async () => {
          try {
            const raw = env.storage().getItem('veltra_save_index')
            if (raw !== null) {
              const index: unknown = JSON.parse(raw)
              console.log(T.logs.savesFound(Array.isArray(index) ? index.length : 0))
            } else {
              console.log(T.logs.noSaves)
            }
          } catch {
            console.warn(T.logs.saveIndexFailed)
          }
          await this.delay(200)
        },
      },
      {
        id: 'resources',
        text: T.steps.resources,
        startPercent: 45,
        endPercent: 75,
        execute: async (progress) => {
          progress(0.1)
          await env.initResourcePaths()
          progress(0.3)
          let loaded = 0
          await Promise.all(
            STARTUP_IMAGES.map(async (src) => {
              try {
                await env.loadImage(src)
              } catch {
                console.warn(T.logs.assetFailed, src)
              }
              loaded += 1
              progress(loaded / STARTUP_IMAGES.length)
            }),
          )
        },
      },
      {
        id: 'network',
        text: T.steps.network,
        startPercent: 75,
        endPercent: 88,
        execute: async (progress) => {
          progress(0.2)
          if (!env.isOnline()) console.warn(T.logs.offline)
          progress(0.5)
          if (this.read('token')) console.log(T.logs.tokenFound)
          progress(0.8)
          await this.delay(300)
          progress(1)
        },
      },
      {
        id: 'mods',
        text: T.steps.mods,
        startPercent: 88,
        endPercent: 95,
        execute: async (progress) => {
          progress(0.5)
          await this.delay(200)
          console.log(T.logs.modsReady)
          progress(1)
        },
      },
      {
        id: 'finish',
        text: T.steps.finish,
        startPercent: 95,
        endPercent: 100,
        execute: async (progress) => {
          progress(0.5)
          await this.delay(300)
          progress(1)
        },
      },
    ]
  }

  async startLoading(): Promise<void> {
    const store = this.store
    store.reset()
    for (const step of this.steps) {
      store.setStatus(step.text, step.startPercent)
      const progress: ProgressFn = (fraction) => {
        const f = Math.min(1, Math.max(0, fraction))
        const text = step.id === 'resources' ? `${step.text} (${Math.round(f * 100)}%)` : step.text
        store.setStatus(text, step.startPercent + f * (step.endPercent - step.startPercent))
      }
      try {
        await step.execute(progress)
      } catch (err) {
        store.setError({ message: step.text + T.failedSuffix + errorText(err) })
        throw err
      }
    }
    store.setComplete()
  }

  retry(): Promise<void> {
    this.store.clearError()
    return this.startLoading()
  }
}
