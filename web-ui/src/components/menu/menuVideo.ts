import type { InjectionKey } from 'vue'

// The seven background videos, relative to the resource folder.
export const MENU_VIDEOS: readonly string[] = [
  'Assets/Videos/final_output.mp4',
  'Assets/Videos/人体生命工厂.mp4',
  'Assets/Videos/介绍.mp4',
  'Assets/Videos/生命起源.mp4',
  'Assets/Videos/虫族科技2.mp4',
  'Assets/Videos/银河魔法.mp4',
  'Assets/Videos/魔法DLC.mp4',
]

// How the settings screen reaches the background video the menu host owns.
export interface MenuVideoControl {
  setVolume(volume: number): void
}

export const menuVideoKey: InjectionKey<MenuVideoControl> = Symbol('menuVideo')
