import type { Page } from 'playwright-core'

export interface LoadingSample {
  status: string
  percent: number
}

declare global {
  interface Window {
    __loadingTrace?: LoadingSample[]
  }
}

/** Records every status and percent the Loading screen shows, from the first paint on. */
export async function traceLoading(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const trace: LoadingSample[] = []
    window.__loadingTrace = trace
    const sample = () => {
      const status = document.querySelector('[data-testid=loading-status]')?.textContent ?? null
      const percentText = document.querySelector('[data-testid=loading-percent]')?.textContent ?? null
      if (status === null || percentText === null) return
      const percent = Number.parseInt(percentText, 10)
      const last = trace.at(-1)
      if (!last || last.status !== status || last.percent !== percent) trace.push({ status, percent })
    }
    new MutationObserver(sample).observe(document, { subtree: true, childList: true, characterData: true })
  })
}

export async function loadingTrace(page: Page): Promise<LoadingSample[]> {
  return page.evaluate(() => window.__loadingTrace ?? [])
}

/** Pushes a route inside the running app, as a screen's own navigation does (no reload). */
export async function navigateInApp(page: Page, path: string): Promise<void> {
  await page.evaluate(async (to) => {
    const host = document.querySelector('#app') as (Element & { __vue_app__?: { config: { globalProperties: { $router: { push(p: string): Promise<unknown> } } } } }) | null
    const router = host?.__vue_app__?.config.globalProperties.$router
    if (!router) throw new Error('no router on #app')
    await router.push(to)
  }, path)
}
