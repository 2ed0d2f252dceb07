// Local storage that never throws: the web view may refuse it (private mode),
// and a refused read or write must not stop a screen.
export function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key)
  } catch {
    return null
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value)
  } catch (err) {
    console.warn('localStorage write failed:', key, err)
  }
}

export function removeStorage(key: string): void {
  try {
    window.localStorage.removeItem(key)
  } catch (err) {
    console.warn('localStorage remove failed:', key, err)
  }
}
