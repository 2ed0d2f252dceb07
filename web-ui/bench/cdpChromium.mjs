// Headless Chromium driven over --remote-debugging-pipe by a bare DevTools
// protocol client: only the domains a bench turns on are active. A driver
// such as Playwright always enables the network domain, whose tools copy
// every WebSocket frame on the page's main thread (most of a second for a
// large full sync), so a page measured through it is not the page a player
// runs.
//   const browser = await launchCdpChromium(executable, args)
//   const page = await browser.newPage({ width: 1280, height: 800 })
//   await page.send('Page.navigate', { url })
//   page.on('Runtime.bindingCalled', (params) => ...)
//   await page.evaluate('1 + 1')            // the value, awaiting a promise
//   await browser.close()
import { spawn } from 'node:child_process'

/** Starts Chromium with the protocol on its pipes (fd 3 in, fd 4 out). */
export async function launchCdpChromium(executable, args) {
  const child = spawn(executable, [...args, '--remote-debugging-pipe', 'about:blank'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
  })
  const stderr = []
  child.stderr.on('data', (d) => {
    stderr.push(String(d))
    if (stderr.length > 50) stderr.shift()
  })
  const exited = new Promise((r) => child.once('exit', r))
  const toBrowser = child.stdio[3]
  const fromBrowser = child.stdio[4]

  let nextId = 0
  const waiting = new Map()
  const listeners = new Map() // `${sessionId}|${method}` -> Set of callbacks
  let pending = Buffer.alloc(0)
  fromBrowser.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk])
    let end
    // each message is one JSON text ended by a NUL byte
    while ((end = pending.indexOf(0)) >= 0) {
      const msg = JSON.parse(pending.subarray(0, end).toString('utf8'))
      pending = pending.subarray(end + 1)
      if (msg.id !== undefined) {
        const w = waiting.get(msg.id)
        waiting.delete(msg.id)
        if (msg.error) w?.reject(new Error(`${w.method}: ${msg.error.message}`))
        else w?.resolve(msg.result)
      } else {
        for (const fn of listeners.get(`${msg.sessionId ?? ''}|${msg.method}`) ?? []) fn(msg.params)
      }
    }
  })
  exited.then(() => {
    for (const w of waiting.values()) w.reject(new Error(`Chromium ended during ${w.method}:\n${stderr.join('')}`))
    waiting.clear()
  })

  const send = (sessionId, method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = ++nextId
      waiting.set(id, { resolve, reject, method })
      const msg = { id, method, params }
      if (sessionId) msg.sessionId = sessionId
      toBrowser.write(JSON.stringify(msg) + '\0')
    })
  const on = (sessionId, method, fn) => {
    const key = `${sessionId ?? ''}|${method}`
    if (!listeners.has(key)) listeners.set(key, new Set())
    listeners.get(key).add(fn)
    return () => listeners.get(key).delete(fn)
  }

  // the first message tells whether the pipe is there at all
  await Promise.race([
    send(null, 'Browser.getVersion'),
    exited.then(() => {
      throw new Error(`Chromium ended at start:\n${stderr.join('')}`)
    }),
  ])

  return {
    async newPage(viewport) {
      const { targetInfos } = await send(null, 'Target.getTargets')
      const blank = targetInfos.find((t) => t.type === 'page')
      const targetId = blank ? blank.targetId : (await send(null, 'Target.createTarget', { url: 'about:blank' })).targetId
      const { sessionId } = await send(null, 'Target.attachToTarget', { targetId, flatten: true })
      const page = {
        send: (method, params) => send(sessionId, method, params),
        on: (method, fn) => on(sessionId, method, fn),
        /** The value of an expression in the page, after its promise settles. */
        async evaluate(expression) {
          const r = await send(sessionId, 'Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true })
          if (r.exceptionDetails) {
            const d = r.exceptionDetails
            throw new Error(`in the page: ${d.exception?.description ?? d.text}`)
          }
          return r.result.value
        },
      }
      await page.send('Emulation.setDeviceMetricsOverride', { ...viewport, deviceScaleFactor: 1, mobile: false })
      return page
    },
    async close() {
      await send(null, 'Browser.close').catch(() => {})
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000)
      await exited
      clearTimeout(timer)
    },
  }
}
