// Picks the next track of a random playlist (menu videos, game music): uniformly
// among the entries that differ from the one that just played, so the same
// entry never plays twice in a row when there is any other.
export function chooseNext(
  paths: readonly string[],
  previous: string | null,
  random: () => number = Math.random,
): string | null {
  if (paths.length === 0) return null
  if (paths.length === 1) return paths[0]
  const others = paths.filter((p) => p !== previous)
  const pool = others.length > 0 ? others : paths
  const index = Math.min(pool.length - 1, Math.floor(random() * pool.length))
  return pool[index]
}
