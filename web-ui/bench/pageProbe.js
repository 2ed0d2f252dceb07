// Runs before the built pages' own scripts, in Chromium (an init script) and
// in the desktop window (a WebKit user script), so both engines are measured
// by the same code. It keeps the page's game socket and the text of the last
// full sync the server sent, and offers window.__benchProbe:
//   continuedAt       time of the click on 继续游戏 (performance.now())
//   syncAt            arrival time of the last full sync
//   syncHandledAt     the time its message task ended: the parse, every handler and what they
//                     queued (the canvas library's render) have run
//   screenAt          the time the game screen stood in the page after the click on 继续游戏
//   sentAt, receivedAt the time each message id was last sent and received, by id
//   firstBuilding()   resolves, at the frame after a building is first on screen, with that time
//   frames()          starts recording frames; the returned stop() gives their start times
//   inputs()          starts recording drags and wheel turns; stop() gives their times
//   nextKey()         resolves after the next press of a key other than a modifier with
//                     { script, total, work } in ms: its handlers' time, the time until
//                     what they changed is painted, and the work of that time (see settled)
//   statePush()       a 4003 push text naming every building of the last full sync, each
//                     in a status other than the sync's
//   addedSync()       the last full sync's text with one building more
//   timeMessage(text[, deliver])
//                     delivers the text as the socket's next message, through the
//                     page's own handlers (or by `deliver`): { parse, parses, script, total, work,
//                     ownParse } in ms, where parse is JSON.parse of the same text (the median
//                     of the three in parses, made before it), total ends once it is
//                     painted, work is the part of total the page was busy and ownParse
//                     the time of the message's own parse when `deliver` gives it (else null)
//   parseAgain(figure, text)
//                     the figure with its parse the median of nine: its three and six more
//                     of the same text, made once every figure is taken (a large text's
//                     parse swings by a factor of three with the collector's work, and
//                     the garbage of these weighs on no figure); figures of one text
//                     asked for one after the other share the six
//   settled(t0)       for a change begun at t0, after the frame that shows it: { total, work },
//                     total the time from t0 until the frame is painted (it waits for the
//                     next frame, whatever the work), work the change's task with what it
//                     queued behind it (microtasks, the canvas's render) plus that frame's
//                     own work, from its start (its requestAnimationFrame time) until a task
//                     posted from it runs (callbacks, style, layout, paint); the wait for
//                     the frame is left out
//   medianRound(rounds) the round of median total among timeMessage results
//   syncRoundTrip()   asks for a full sync on the page's socket: resolves with the ms from the
//                     request to the reply's arrival (the server's encode and the transfer)
//   pushAndAdd(rounds) the median round of a statePush() and of an addedSync(), each
//                     followed by the last full sync again: { push, add } as timeMessage gives
//                     them, each parse as parseAgain gives it
;(() => {
  const Native = window.WebSocket
  const probe = { socket: null, lastSync: null, syncAt: null, syncHandledAt: null, screenAt: null, continuedAt: null, delivering: false, sentAt: {}, receivedAt: {} }
  window.__benchProbe = probe
  // the envelope's id leads the text; no need to parse a large message twice
  const idOf = (text) => /"msgId"\s*:\s*(\d+)/.exec(text.slice(0, 64))?.[1]
  window.WebSocket = class extends Native {
    constructor(url, protocols) {
      super(url, protocols)
      probe.socket = this
      this.addEventListener('message', (ev) => {
        if (probe.delivering || typeof ev.data !== 'string') return
        const id = idOf(ev.data)
        if (id) probe.receivedAt[id] = performance.now()
        if (id !== '4002') return
        ;[probe.lastSync, probe.syncAt] = [ev.data, performance.now()]
        // a task posted now runs once this message's task and its microtasks have ended
        const channel = new MessageChannel()
        channel.port1.onmessage = () => (probe.syncHandledAt = performance.now())
        channel.port2.postMessage(0)
      })
    }

    send(data) {
      const id = typeof data === 'string' ? idOf(data) : undefined
      if (id) probe.sentAt[id] = performance.now()
      super.send(data)
    }
  }

  window.addEventListener(
    'click',
    (ev) => {
      const button = ev.target instanceof Element ? ev.target.closest('button') : null
      if (!button || button.textContent.trim() !== '继续游戏') return
      probe.continuedAt = performance.now()
      // Vue mounts the screen in one step: the first mutation batch that holds it marks its mount
      const mounted = new MutationObserver(() => {
        if (!document.querySelector('.game-screen')) return
        probe.screenAt = performance.now()
        mounted.disconnect()
      })
      mounted.observe(document.body, { childList: true, subtree: true })
    },
    true,
  )

  const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))

  probe.settled = (t0) =>
    new Promise((resolve) => {
      // a task posted now runs once the change's task and the microtasks it queued have ended
      let ended = null
      const channel = new MessageChannel()
      channel.port1.onmessage = () => (ended ??= performance.now())
      channel.port2.postMessage(0)
      requestAnimationFrame((frameStart) => {
        const busyUntil = Math.min(ended ?? frameStart, frameStart)
        setTimeout(() => {
          const t = performance.now()
          resolve({ total: t - t0, work: busyUntil - t0 + (t - frameStart) })
        }, 0)
      })
    })

  const buildingOnScreen = () => {
    for (const node of document.querySelectorAll('.lf-node')) {
      const r = node.getBoundingClientRect()
      if (r.width > 0 && r.height > 0 && r.right > 0 && r.bottom > 0 && r.left < innerWidth && r.top < innerHeight) return true
    }
    return false
  }

  probe.firstBuilding = () =>
    new Promise((resolve) => {
      const look = () => {
        if (buildingOnScreen()) painted().then(() => resolve(performance.now()))
        else requestAnimationFrame(look)
      }
      look()
    })

  probe.frames = () => {
    const stamps = []
    let on = true
    const tick = (t) => {
      stamps.push(t)
      if (on) requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)
    return () => {
      on = false
      return stamps
    }
  }

  probe.inputs = () => {
    const times = []
    const note = (ev) => {
      if (ev.type === 'wheel' || ev.buttons) times.push(ev.timeStamp)
    }
    const options = { capture: true, passive: true }
    window.addEventListener('pointermove', note, options)
    window.addEventListener('wheel', note, options)
    return () => {
      window.removeEventListener('pointermove', note, options)
      window.removeEventListener('wheel', note, options)
      return times
    }
  }

  const MODIFIERS = new Set(['Control', 'Shift', 'Alt', 'Meta'])
  probe.nextKey = () =>
    new Promise((resolve) => {
      // The key itself: Ctrl+Z presses Control first, and its keydown comes a
      // round trip of the driver before the Z's.
      const press = (ev) => {
        if (MODIFIERS.has(ev.key)) return
        window.removeEventListener('keydown', press, true)
        // The handlers end with the last listener the press reaches, each one's
        // microtasks (the canvas's render) run behind it: a listener added now
        // on every element of its path runs after the ones it holds, and those
        // above a handler that stops the press are never reached. (A task posted
        // now may run only after the frame.)
        let ended = null
        const end = () => (ended = performance.now())
        const path = ev.composedPath()
        for (const at of path) at.addEventListener('keydown', end)
        const t0 = performance.now()
        const shown = probe.settled(t0)
        // The handlers' time starts after that: asking for the frame and a task
        // behind it takes the probe about 0.2 ms, which is not the page's.
        const s0 = performance.now()
        ended = s0
        shown.then(({ total, work }) => {
          for (const at of path) at.removeEventListener('keydown', end)
          resolve({ script: ended - s0, total, work })
        })
      }
      window.addEventListener('keydown', press, true)
    })

  const envelope = (msgId, payload) => JSON.stringify({ msgId, seq: 0, timestamp: Date.now(), payload })
  const last = () => {
    if (!probe.lastSync) throw new Error('no full sync received yet')
    return JSON.parse(probe.lastSync).payload
  }
  let pushes = 0

  // Each building in a status other than the one the last full sync gave it,
  // so that the push changes what every box on screen shows.
  probe.statePush = () => {
    const sync = last()
    pushes++
    return envelope(4003, {
      serverTick: sync.serverTick + pushes,
      worldId: sync.currentWorldId,
      buildings: sync.buildings.map((b) => ({ id: b.id, status: b.status === 'working' ? 'idle' : 'working', inputBufferFull: [], outputBufferFull: [] })),
    })
  }

  probe.addedSync = () => {
    const sync = last()
    const model = sync.buildings[0]
    const added = { ...model, id: `${model.id}_added`, position: { x: model.position.x, y: model.position.y - 140 } }
    return envelope(4002, { ...sync, buildings: [...sync.buildings, added] })
  }

  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]
  probe.medianRound = (rounds) => [...rounds].sort((a, b) => a.total - b.total)[Math.floor(rounds.length / 2)]

  const toSocket = (text) => probe.socket.dispatchEvent(new MessageEvent('message', { data: text }))

  const parseTimes = (text, count) => {
    const times = []
    for (let i = 0; i < count; i++) {
      const p0 = performance.now()
      JSON.parse(text)
      times.push(performance.now() - p0)
    }
    return times
  }

  // the six parses of the text last asked about, kept for the next figure of the same text
  let again = { text: null, times: [] }
  probe.parseAgain = (figure, text) => {
    if (again.text !== text) again = { text, times: parseTimes(text, 6) }
    return { ...figure, parse: median([...figure.parses, ...again.times]) }
  }

  probe.timeMessage = async (text, deliver = toSocket) => {
    const parses = parseTimes(text, 3)
    await painted()
    probe.delivering = true
    const t0 = performance.now()
    let ownParse
    try {
      ownParse = deliver(text)
    } finally {
      probe.delivering = false
    }
    const t1 = performance.now()
    const { total, work } = await probe.settled(t0)
    return { parse: median(parses), parses, script: t1 - t0, total, work, ownParse: typeof ownParse === 'number' ? ownParse : null }
  }

  probe.syncRoundTrip = () =>
    new Promise((resolve) => {
      const socket = probe.socket
      const arrived = (ev) => {
        if (typeof ev.data !== 'string' || idOf(ev.data) !== '4002') return
        socket.removeEventListener('message', arrived)
        resolve(performance.now() - t0)
      }
      socket.addEventListener('message', arrived)
      const t0 = performance.now()
      socket.send(envelope(4001, {}))
    })

  probe.pushAndAdd = async (rounds) => {
    const push = [], add = []
    const original = probe.lastSync
    for (let i = 0; i < rounds; i++) {
      const pushText = probe.statePush()
      push.push({ ...(await probe.timeMessage(pushText)), text: pushText })
      const addText = probe.addedSync()
      add.push({ ...(await probe.timeMessage(addText)), text: addText })
      await probe.timeMessage(original)
    }
    const again = ({ text, ...figure }) => probe.parseAgain(figure, text)
    return { push: again(probe.medianRound(push)), add: again(probe.medianRound(add)) }
  }
})()
