import type { RouteLocationNormalized } from 'vue-router'

export interface GuardState {
  isLoggedIn: boolean
  isLoadingComplete: boolean
}

// The first rule that applies wins: a redirect path, or true to go on.
export function guardTarget(to: Pick<RouteLocationNormalized, 'path' | 'meta'>, state: GuardState): string | true {
  if (to.meta.requiresAuth && !state.isLoggedIn) return '/menu'
  if (to.path === '/loading' && state.isLoadingComplete) return '/menu'
  if (to.path === '/login' && state.isLoggedIn) return '/menu'
  return true
}
