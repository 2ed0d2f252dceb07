// Whether a label certainly fits its room, from the text's width on a canvas
// of its own (no layout of the page is read): a box clips only the labels that
// may not fit. A clip in every label of every box on screen made each frame
// that repaints boxes (every state push) cost the browser far more to paint.

// What the measure may miss against the page's own layout of the text.
const SLACK_PX = 2
// Labels are names from the game's data: a few hundred at most, but a mod may
// bring any number, so the widths kept are bounded.
const KEPT = 4096
const UNSET = '1px serif'

const widths = new Map<string, number>()
let context: OffscreenCanvasRenderingContext2D | null | undefined
let family = ''

function measurer(): OffscreenCanvasRenderingContext2D | null {
  if (context === undefined) {
    context = typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(1, 1).getContext('2d')
    // the boxes' text is in the page's own font
    family = getComputedStyle(document.body).fontFamily
  }
  return context
}

/** A label's font without its family (as `bold 12px`) and the width it has, in pixels. */
export interface TextRoom {
  font: string
  width: number
}

/** Whether the text fits the room; false when that cannot be told. */
export function textFits(text: string, room: TextRoom): boolean {
  const key = `${room.font}\n${text}`
  let width = widths.get(key)
  if (width === undefined) {
    const ctx = measurer()
    if (!ctx || !family) return false
    // a font the canvas does not take leaves the one before it: a width in another font tells nothing
    ctx.font = UNSET
    const unset = ctx.font
    ctx.font = `${room.font} ${family}`
    if (ctx.font === unset) return false
    width = ctx.measureText(text).width
    if (widths.size >= KEPT) widths.clear()
    widths.set(key, width)
  }
  return width + SLACK_PX <= room.width
}

/** A label's classes, with the clip of what does not fit (`label-clip`) unless it certainly fits its room. */
export function clipUnlessFits(cls: string, text: string, room: TextRoom): string {
  return textFits(text, room) ? cls : `${cls} label-clip`
}
