// Node views build their DOM from elements, attributes and text nodes only:
// every text may come from game data, mods or saves.

type Style = Partial<Record<string, string>>

export function el(tag: string, opts: { cls?: string; style?: Style; text?: string } = {}, children: Node[] = []): HTMLElement {
  const node = document.createElement(tag)
  if (opts.cls) node.className = opts.cls
  if (opts.style) {
    for (const [k, v] of Object.entries(opts.style)) if (v !== undefined) node.style.setProperty(k, v)
  }
  if (opts.text !== undefined) node.textContent = opts.text
  for (const c of children) node.appendChild(c)
  return node
}
