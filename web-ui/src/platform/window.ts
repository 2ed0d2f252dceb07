import { invoke } from './core'

export interface AppWindow {
  setTitle(title: string): Promise<void>
  setFullscreen(fullscreen: boolean): Promise<void>
  close(): Promise<void>
}

const mainWindow: AppWindow = {
  async setTitle(title) {
    await invoke('window.set_title', { title })
  },
  async setFullscreen(fullscreen) {
    await invoke('window.set_fullscreen', { fullscreen })
  },
  async close() {
    await invoke('window.close')
  },
}

// The page lives in the one window "main".
export function getCurrentWindow(): AppWindow {
  return mainWindow
}
