// The order of names and ids in lists. One collator, made when the game
// screen's code loads: the engine builds a collator afresh for the first
// String.prototype.localeCompare of a page, which cost tens of ms in the
// first draw of the game screen.
const collator = new Intl.Collator()

/** Sorts as a.localeCompare(b) does, with the page's default locale. */
export const compareText: (a: string, b: string) => number = collator.compare
