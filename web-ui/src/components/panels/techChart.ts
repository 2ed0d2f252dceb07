// The tech tree drawn as a graph series: the chart library's parts this panel
// uses, and the option built from the shown technologies.
import { init, use, type ComposeOption, type ECharts } from 'echarts/core'
import { GraphChart, type GraphSeriesOption } from 'echarts/charts'
import { TooltipComponent, type TooltipComponentOption } from 'echarts/components'
import { CanvasRenderer } from 'echarts/renderers'
import type { TechDef } from '@/api/protocol'
import { gameTexts } from '@/texts'
import { layoutTechs, STATE_STYLE, techLinks, techState } from './techTree'

use([GraphChart, TooltipComponent, CanvasRenderer])

type TechOption = ComposeOption<GraphSeriesOption | TooltipComponentOption>

// The graph's margins inside the chart, and the widest gaps between columns
// and rows in pixels.
const MARGIN = { left: 60, right: 60, top: 40, bottom: 40 }
const COLUMN_GAP = 220
const ROW_GAP = 110

export interface ChartSize {
  width: number
  height: number
}

// Outside text goes in as text nodes, never as markup.
function tooltipElement(tech: TechDef, unlocked: ReadonlySet<string>): HTMLElement {
  const box = document.createElement('div')
  box.style.maxWidth = '300px'
  box.style.whiteSpace = 'normal'
  const title = document.createElement('b')
  title.textContent = tech.name
  box.append(title, ` [${STATE_STYLE[techState(tech, unlocked)].label}]`, document.createElement('br'))
  const tier = document.createElement('span')
  tier.style.color = '#9ca3af'
  tier.textContent = `${gameTexts.tech.tier}${tech.tier}`
  const description = document.createElement('div')
  description.textContent = tech.description ?? ''
  box.append(tier, description)
  return box
}

// Plane positions are laid out in pixels and the series box is given exactly
// their extent, so the view draws them at scale 1: the library fits a box of
// another shape by stretching, nodes included.
export function techSeriesData(techs: readonly TechDef[], unlocked: ReadonlySet<string>, size: ChartSize) {
  const placed = layoutTechs(techs)
  const maxX = Math.max(0, ...placed.map((p) => p.x))
  const ys = placed.map((p) => p.y)
  const spanY = placed.length > 0 ? Math.max(...ys) - Math.min(...ys) : 0
  const boxW = Math.max(1, size.width - MARGIN.left - MARGIN.right)
  const boxH = Math.max(1, size.height - MARGIN.top - MARGIN.bottom)
  const colGap = maxX > 0 ? Math.min(COLUMN_GAP, boxW / maxX) : COLUMN_GAP
  const rowGap = spanY > 0 ? Math.min(ROW_GAP, boxH / spanY) : ROW_GAP
  const data = placed.map(({ tech, x, y }) => {
    const s = STATE_STYLE[techState(tech, unlocked)]
    return {
      id: tech.id,
      name: tech.name,
      // the plane's y grows upwards; the screen's downwards
      x: x * colGap,
      y: -y * rowGap,
      symbolSize: s.size,
      itemStyle: { color: s.fill, borderColor: s.border, borderWidth: s.borderWidth },
    }
  })
  const links = techLinks(techs, unlocked).map((l) => ({
    source: l.source,
    target: l.target,
    lineStyle: { color: l.color, width: l.width },
    // tooltips are for technologies only
    tooltip: { show: false },
  }))
  // a zero extent is widened to 2 by the library
  const width = maxX > 0 ? maxX * colGap : 2
  const height = spanY > 0 ? spanY * rowGap : 2
  const box = {
    left: MARGIN.left + (boxW - width) / 2,
    top: MARGIN.top + (boxH - height) / 2,
    width,
    height,
  }
  return { data, links, box }
}

// `unlocked` is read when a tooltip shows, so it follows later unlocks.
export function techOption(techs: readonly TechDef[], unlocked: () => ReadonlySet<string>, size: ChartSize): TechOption {
  const byId = new Map(techs.map((x) => [x.id, x]))
  const { data, links, box } = techSeriesData(techs, unlocked(), size)
  return {
    backgroundColor: 'transparent',
    animationDuration: 800,
    animationEasingUpdate: 'quinticInOut',
    tooltip: {
      trigger: 'item',
      confine: true,
      extraCssText: 'max-width:300px;white-space:normal;',
      formatter: (params) => {
        const p = Array.isArray(params) ? params[0] : params
        if (!p || p.dataType !== 'node') return ''
        const tech = byId.get((p.data as { id: string }).id)
        return tech ? tooltipElement(tech, unlocked()) : ''
      },
    },
    legend: { show: false },
    series: [
      {
        type: 'graph',
        layout: 'none',
        ...box,
        roam: true,
        draggable: false,
        symbol: 'circle',
        edgeSymbol: ['none', 'arrow'],
        edgeSymbolSize: 8,
        label: { show: true, position: 'bottom', distance: 5, fontSize: 11, color: '#e0e0e0' },
        lineStyle: { curveness: 0.1, opacity: 0.8 },
        emphasis: {
          focus: 'adjacency',
          lineStyle: { width: 4 },
          itemStyle: { shadowBlur: 20, shadowColor: 'rgba(255, 255, 255, 0.3)' },
        },
        data,
        links,
      },
    ],
  }
}

export function createTechChart(el: HTMLElement): ECharts {
  return init(el, 'dark')
}
