import { afterEach, describe, expect, test, vi } from 'vitest'

// A canvas on which every character is 10 px wide, in the fonts it takes.
function canvasOf(takesFonts: boolean) {
  return class {
    getContext() {
      let font = '10px sans-serif'
      return {
        get font() {
          return font
        },
        set font(f: string) {
          if (takesFonts || f === '1px serif') font = f
        },
        measureText: (text: string) => ({ width: [...text].length * 10 }),
      }
    }
  }
}

/**
 * A node view's module loaded afresh (its measure of labels starts anew), on a
 * page with the canvas given (none: the page has no OffscreenCanvas) and the
 * page's font, which the boxes' labels are measured in.
 */
async function fresh<M>(canvas: unknown, load: () => Promise<M>): Promise<M> {
  vi.resetModules()
  if (canvas) vi.stubGlobal('OffscreenCanvas', canvas)
  document.body.style.fontFamily = 'sans-serif'
  return load()
}

/** A producer's box; its resources have no names, so their ids are their labels. */
async function box(canvas: unknown, buildingName: string): Promise<HTMLElement> {
  const { producerContent } = await fresh(canvas, () => import('@/components/canvas/nodes/ProducerNode'))
  return producerContent('producer', {
    buildingName,
    producerConfig: { inputs: [{ resourceId: 'ore', amount: 1 }], outputs: [{ resourceId: 'a_resource_of_a_long_name', amount: 1 }], productionTime: 1 },
  })
}

async function storageBox(canvas: unknown, buildingName: string, resourceFilter: string): Promise<HTMLElement> {
  const { storageContent } = await fresh(canvas, () => import('@/components/canvas/nodes/StorageAccessNode'))
  return storageContent({ buildingName, resourceFilter })
}

const clipped = (root: HTMLElement) =>
  [root.querySelector('.row-node-header'), ...root.querySelectorAll('.row-node-slot')].map((e) => [e?.textContent, e?.classList.contains('label-clip')])

afterEach(() => {
  vi.unstubAllGlobals()
  document.body.replaceChildren()
  document.body.removeAttribute('style')
})

describe('a box clips only the labels that may not fit their room', () => {
  test.each([
    // a title has 156 px and a slot 70 px, less 2 px for what the measure may miss
    ['measured', canvasOf(true), '熔炉', [['熔炉', false], ['ore', false], ['a_resource_of_a_long_name', true]]],
    ['measured, a long title', canvasOf(true), '一二三四五六七八九十一二三四五六', [['一二三四五六七八九十一二三四五六', true], ['ore', false], ['a_resource_of_a_long_name', true]]],
    ['the font refused', canvasOf(false), '熔炉', [['熔炉', true], ['ore', true], ['a_resource_of_a_long_name', true]]],
    ['no canvas to measure on', null, '熔炉', [['熔炉', true], ['ore', true], ['a_resource_of_a_long_name', true]]],
  ])('%s', async (_, canvas, title, want) => {
    expect(clipped(await box(canvas, title))).toEqual(want)
  })

  test.each([
    // the header has 130 px for its icon and title, the mode line 136, less 2 px each
    ['shipped names', '存取机', '', [['存取机 Lv1', false], ['存入 · 全部', false]]],
    ['a long name and a long filter', '一二三四五六七八九十一', 'a_long_resource_name', [['一二三四五六七八九十一 Lv1', true], ['存入 · a_long_resource_name', true]]],
  ])('a storage box: %s', async (_, name, filter, want) => {
    const root = await storageBox(canvasOf(true), name, filter)
    expect([root.querySelector('.node-title'), root.querySelector('.mode-line')].map((e) => [e?.textContent, e?.classList.contains('label-clip')])).toEqual(want)
  })
})
