import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router'
import { useLoadingStore } from '@/stores/loading'
import { useUserStore } from '@/stores/user'
import { guardTarget } from './guard'

declare module 'vue-router' {
  interface RouteMeta {
    requiresAuth?: boolean
  }
}

/**
 * The game screen's code (the canvas library with it): the menu fetches it
 * while the player looks at the menu, so 继续游戏 waits for the world only.
 */
export const loadGameView = () => import('@/views/GameView.vue')

/**
 * The game screen's code, then a canvas drawn once out of sight, so the
 * world's first render meets compiled code (`warmCanvas`). For the waits the
 * player passes through anyway: the loading screen's finished bar, the menu
 * once drawn.
 */
export const warmGameView = () =>
  loadGameView()
    .then(() => import('@/components/canvas/warmCanvas'))
    .then((m) => m.warmCanvas())

export const routes: RouteRecordRaw[] = [
  { path: '/', redirect: '/loading' },
  { path: '/loading', name: 'Loading', component: () => import('@/views/LoadingView.vue') },
  { path: '/menu', name: 'Menu', component: () => import('@/views/MenuView.vue') },
  { path: '/game', name: 'Game', component: loadGameView, meta: { requiresAuth: true } },
  { path: '/login', name: 'Login', component: () => import('@/views/LoginView.vue') },
  // The desktop answers every unknown path with the page; start over rather than show nothing.
  { path: '/:unknown(.*)*', redirect: '/' },
]

export function createAppRouter() {
  const router = createRouter({ history: createWebHistory('/'), routes })
  router.beforeEach((to) => {
    const target = guardTarget(to, {
      isLoggedIn: useUserStore().isLoggedIn,
      isLoadingComplete: useLoadingStore().isComplete,
    })
    return target === true ? true : { path: target, replace: true }
  })
  return router
}
