import { describe, expect, it } from 'vitest'
import { chooseNext } from '../../../src/composables/chooseNext'

const seven = ['a', 'b', 'c', 'd', 'e', 'f', 'g']

// A deterministic stand-in for Math.random that walks through fixed draws.
function draws(...values: number[]): () => number {
  let i = 0
  return () => values[i++ % values.length]
}

describe('chooseNext', () => {
  it.each([
    { paths: [], previous: null, expected: null },
    { paths: ['only'], previous: 'only', expected: 'only' },
    { paths: ['a', 'b'], previous: 'a', expected: 'b' },
    { paths: ['a', 'b'], previous: 'b', expected: 'a' },
    { paths: ['same', 'same'], previous: 'same', expected: 'same' },
  ])('$paths after $previous gives $expected', ({ paths, previous, expected }) => {
    expect(chooseNext(paths, previous, draws(0, 0.99))).toBe(expected)
  })

  it('never repeats the video that just ended, across a long run of seven', () => {
    let previous: string | null = null
    const seen = new Set<string>()
    for (let i = 0; i < 2000; i++) {
      const next = chooseNext(seven, previous)
      expect(next).not.toBe(previous)
      seen.add(next as string)
      previous = next
    }
    expect(seen.size).toBe(7)
  })

  it('stays inside the list at the top edge of the random range', () => {
    expect(chooseNext(seven, 'a', () => 0.9999999999)).toBe('g')
    expect(chooseNext(seven, 'g', () => 0.9999999999)).toBe('f')
  })

  it('draws evenly among the others', () => {
    const counts = new Map<string, number>()
    for (let i = 0; i < 6000; i++) {
      const next = chooseNext(seven, 'd', draws((i % 6) / 6 + 0.01)) as string
      counts.set(next, (counts.get(next) ?? 0) + 1)
    }
    expect([...counts.keys()].sort()).toEqual(['a', 'b', 'c', 'e', 'f', 'g'])
    for (const n of counts.values()) expect(n).toBe(1000)
  })
})
