import { describe, expect, it } from 'vitest'
import { formatPlayTime, formatSaveTime, newestSave } from '../../../src/components/menu/saveList'
import { autosaveText, clampSlider, AUTOSAVE_RANGE, VOLUME_RANGE, videoVolume } from '../../../src/components/menu/settingsValues'

describe('formatPlayTime', () => {
  it.each([
    [3725, '1 小时 2 分钟'],
    [59, '0 分钟'],
    [0, '0 分钟'],
    [undefined, '0 分钟'],
    [60, '1 分钟'],
    [3600, '1 小时 0 分钟'],
    [90061, '25 小时 1 分钟'],
    [-30, '0 分钟'],
  ])('%s s shows %s', (seconds, text) => {
    expect(formatPlayTime(seconds)).toBe(text)
  })
})

describe('formatSaveTime', () => {
  it.each([undefined, null, 0])('%s shows a dash', (value) => {
    expect(formatSaveTime(value)).toBe('-')
  })

  it('shows a valid time as zh-CN local date and time', () => {
    const ms = Date.UTC(2026, 11, 16, 14, 30, 5)
    expect(formatSaveTime(ms)).toBe(new Date(ms).toLocaleString('zh-CN'))
    expect(formatSaveTime(ms)).toMatch(/^2026\/12\/1[67]/)
  })

  it('shows a time that makes no date as it came', () => {
    expect(formatSaveTime('soon')).toBe('soon')
    expect(formatSaveTime(8.64e16)).toBe('86400000000000000')
  })
})

describe('settings sliders', () => {
  it.each([
    [50, VOLUME_RANGE, 50],
    [150, VOLUME_RANGE, 100],
    [-5, VOLUME_RANGE, 0],
    ['42.6', VOLUME_RANGE, 43],
    [99.4, AUTOSAVE_RANGE, 99],
    [120, AUTOSAVE_RANGE, 99],
    ['x', VOLUME_RANGE, 0],
  ])('%s in %o becomes %s', (value, range, expected) => {
    expect(clampSlider(value, range)).toBe(expected)
  })

  it('shows an autosave interval of 0 as never', () => {
    expect(autosaveText(0)).toBe('从不')
    expect(autosaveText(5)).toBe('5 分钟')
  })

  it('scales the video volume by master and music', () => {
    expect(videoVolume(80, 70)).toBeCloseTo(0.56)
    expect(videoVolume(100, 100)).toBe(1)
    expect(videoVolume(0, 100)).toBe(0)
    expect(videoVolume(500, 50)).toBe(0.5)
  })
})

describe('newestSave', () => {
  it.each([
    [[], null],
    [[{ id: 'a', updatedAt: 5 }], 'a'],
    [[{ id: 'a', updatedAt: 5 }, { id: 'b', updatedAt: 9 }, { id: 'c', updatedAt: 7 }], 'b'],
    [[{ id: 'a', updatedAt: 9 }, { id: 'b', updatedAt: 9 }], 'a'],
  ])('%j gives %s', (saves, id) => {
    expect(newestSave(saves)?.id ?? null).toBe(id)
  })
})
