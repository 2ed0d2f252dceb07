// Production-flow canvas in headless Chromium: on generated full syncs of
// 1,000 and 10,000 buildings (about 1.3 conveyors each), the first render
// (what is in view, then the whole world) on a cold page, on a page that drew
// the game's warm-up canvas first (as a player meets it: the loading screen
// draws it) and on a page that drew a small world before, a
// rebuild from an identical sync, a rebuild after one building was added, a
// state push touching every building (the first of a status the boxes have not
// shown, then the median of five) and the undo of a node move (each figure
// the median of fifteen rounds), each beside the first render of the same
// world and JSON.parse of the message (the undo has none), measured in the
// same run: the ratio of the painted figures, and of the work, which leaves
// out the wait for the frame (about 17 ms, whatever the work). Each figure is
// given three ways: the handler's script, the time until painted (which waits
// for the next frame, whatever the work) and the work of that time (the script
// with what it queued, and the frame's own work: pageProbe.js's settled). Not
// part of the test command.
//   node web-ui/bench/canvas-bench.mjs   (BENCH_SIZES=1000,10000: other sizes)
import { withBenchPages } from './benchPage.mjs'

const SIZES = (process.env.BENCH_SIZES ?? '1000,10000').split(',').map(Number)

await withBenchPages('canvas', async (newPage) => {
  const ready = async () => {
    const page = await newPage()
    await page.waitForFunction(() => typeof window.runCanvasBench === 'function')
    return page
  }
  // each on a fresh page: a page's first canvas
  const pageFirst = {}
  for (const n of SIZES) {
    pageFirst[n] = {}
    for (const warm of [false, true]) pageFirst[n][warm] = await (await ready()).evaluate(([n, warm]) => window.runFirstRender(n, warm), [n, warm])
  }
  const page = await ready()
  // A small world first, unreported: the page's first canvas pays for compiling the code.
  await page.evaluate(() => window.runCanvasBench([200]))
  const results = await page.evaluate((sizes) => window.runCanvasBench(sizes), SIZES)

  const ms = (v, digits = 1) => `${v.toFixed(digits)} ms`
  const ratio = (v, ref) => `${(v / ref).toFixed(3)}`
  // painted against painted, and the work against the work where both have one
  const ratios = (t, ref) => ratio(t.total, ref.total) + (t.work !== undefined && ref.work !== undefined ? ` / ${ratio(t.work, ref.work)}` : '')
  const cell = (v, digits) => (v === undefined ? '' : ms(v, digits)).padStart(11)
  console.log('figure'.padEnd(44) + 'script'.padStart(11) + 'painted'.padStart(11) + 'work'.padStart(11) + 'parse'.padStart(11) + '  vs first render (painted / work)')
  for (const r of results) {
    const ref = r.first
    console.log(`-- ${r.n} buildings: ${r.nodes} nodes, ${r.edges} edges, ${r.drawnNodes} drawn`)
    const row = (name, t, goal, digits) =>
      console.log(name.padEnd(44) + cell(t.script, digits) + cell(t.total, digits) + cell(t.work, digits) + cell(t.parse, digits) + `  ${ratios(t, ref)}${goal ? `   goal: ${goal}` : ''}`)
    row('first render, cold page (in view painted)', pageFirst[r.n][false], '<= 250 ms')
    row('first render after the warm-up (as played)', pageFirst[r.n][true], '<= 250 ms')
    row('first render (what is in view painted)', r.first, '')
    row('  ... and every node drawn', r.complete, '')
    row('rebuild from an identical sync', r.identical, '<= 0.1 of first render')
    row('rebuild after one building was added', r.added, '')
    row('state push, a status boxes first show', r.firstPatch, '')
    row('state push, every building (median of 5)', r.patch, r.n === 1000 ? 'work <= 8 ms' : 'work <= 3x parse')
    // a figure under a millisecond, to the page's clock (5 µs, the bench page is cross-origin isolated)
    row('undo of a node move (median of 15)', r.undo, r.n === 10000 ? 'script <= 1 ms' : '', 2)
  }
})
