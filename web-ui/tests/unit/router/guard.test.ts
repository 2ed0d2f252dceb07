import { describe, expect, it } from 'vitest'
import { guardTarget } from '@/router/guard'

const routes = {
  '/': {},
  '/loading': {},
  '/menu': {},
  '/game': { requiresAuth: true },
  '/login': {},
} as const

describe('navigation guard', () => {
  it.each([
    // path, logged in, loading complete, result
    ['/game', false, true, '/menu'],
    ['/game', true, true, true],
    ['/loading', false, false, true],
    ['/loading', false, true, '/menu'],
    ['/login', true, false, '/menu'],
    ['/login', false, true, true],
    ['/menu', false, false, true],
    ['/', true, true, true],
  ] as const)('%s logged in=%s complete=%s -> %s', (path, isLoggedIn, isLoadingComplete, want) => {
    expect(guardTarget({ path, meta: routes[path] }, { isLoggedIn, isLoadingComplete })).toBe(want)
  })
})
