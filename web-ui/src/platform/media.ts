// WebKitGTK's media player loads no custom scheme, so video and sound from the
// file-asset scheme are fetched here and played from an object URL.

interface Attached {
  objectUrl: string | null
  token: number
}

const attached = new WeakMap<HTMLMediaElement, Attached>()

function revoke(entry: Attached | undefined): void {
  if (entry?.objectUrl) URL.revokeObjectURL(entry.objectUrl)
}

// Loads `url` into the element. Resolves once the element has its source;
// rejects when the fetch fails (the element is then left without a source).
// A later call for the same element wins over an earlier one still loading.
export async function attachMedia(element: HTMLMediaElement, url: string): Promise<void> {
  const previous = attached.get(element)
  revoke(previous)
  const entry: Attached = { objectUrl: null, token: (previous?.token ?? 0) + 1 }
  attached.set(element, entry)

  const response = await fetch(url)
  if (!response.ok) throw new Error(`media fetch failed: ${response.status} ${url}`)
  const blob = await response.blob()
  if (attached.get(element) !== entry) return // superseded or released meanwhile
  entry.objectUrl = URL.createObjectURL(blob)
  element.src = entry.objectUrl
}

// Lets go of the element's source and frees its bytes.
export function releaseMedia(element: HTMLMediaElement): void {
  const entry = attached.get(element)
  attached.delete(element)
  if (entry?.objectUrl) {
    element.removeAttribute('src')
    element.load()
  }
  revoke(entry)
}
