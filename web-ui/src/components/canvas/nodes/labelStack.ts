// A text on a box that a push switches among a few values (a building's
// status): each value is drawn once, all in one place, and a switch only
// shows one and hides another. A new text makes the browser lay the box out
// again, for every box on every push that changes it; showing and hiding
// leaves the layout as it stands and only paints (a spare is drawn in no
// colour, canvas.css, so the switch changes no paint property either).

// The value each drawn label shows.
const keys = new WeakMap<Element, string>()

// A box keeps at most this many labels drawn (a status has five).
const MAX_DRAWN = 6

/** How a stack's labels are drawn and marked. */
export interface LabelKind {
  /** The class of the stack, which lays its labels over one another. */
  stack: string
  /** The class that marks the label shown; the others carry `spare` in its place. */
  shown: string
  spare: string
}

/** A stack holding one label, shown: `label` carries the kind's `shown` class. */
export function labelStack(kind: LabelKind, key: string, label: HTMLElement): HTMLElement {
  const stack = document.createElement('div')
  stack.className = kind.stack
  keys.set(label, key)
  stack.appendChild(label)
  return stack
}

/**
 * Shows the label of `key` in a stack and hides the one shown, drawing the
 * label (`draw`, with the kind's `shown` class) the first time it is asked for.
 */
export function showLabel(stack: Element, kind: LabelKind, key: string, draw: () => HTMLElement): void {
  let next: Element | undefined
  for (const label of stack.children) {
    if (keys.get(label) === key) next = label
    else if (label.classList.contains(kind.shown)) label.classList.replace(kind.shown, kind.spare)
  }
  if (next) {
    next.classList.replace(kind.spare, kind.shown)
    return
  }
  if (stack.childElementCount >= MAX_DRAWN) stack.replaceChildren()
  const label = draw()
  keys.set(label, key)
  stack.appendChild(label)
}
