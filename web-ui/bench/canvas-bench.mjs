// Production-flow canvas in headless Chromium: on generated full syncs of
// 1,000 and 5,000 buildings (about 1.3 conveyors each), the first render
// (what is in view, then the whole world), a
// rebuild from an identical sync, a rebuild after one building was added, and
// a state push touching every building, each beside the first render of the
// same world measured in the same run. Not part of the test command.
//   node web-ui/bench/canvas-bench.mjs
import { withBenchPage } from './benchPage.mjs'

const SIZES = [1000, 5000]

await withBenchPage('canvas', async (page) => {
  await page.waitForFunction(() => typeof window.runCanvasBench === 'function')
  // A small world first, unreported: the page's first canvas pays for compiling the code.
  await page.evaluate(() => window.runCanvasBench([200]))
  const results = await page.evaluate((sizes) => window.runCanvasBench(sizes), SIZES)

  const ms = (v) => `${v.toFixed(1)} ms`
  const ratio = (v, ref) => `${(v / ref).toFixed(3)}`
  console.log('figure'.padEnd(44) + 'script'.padStart(12) + 'with paint'.padStart(14) + '  vs first render')
  for (const r of results) {
    const ref = r.first.total
    console.log(`-- ${r.n} buildings: ${r.nodes} nodes, ${r.edges} edges, ${r.drawnNodes} drawn`)
    const row = (name, t, goal) =>
      console.log(name.padEnd(44) + ms(t.script).padStart(12) + ms(t.total).padStart(14) + `  ${ratio(t.total, ref)}${goal ? `   goal: ${goal}` : ''}`)
    row('first render (what is in view painted)', r.first, r.n === 1000 ? '< 500 ms' : '')
    row('  ... and every node drawn', r.complete, '')
    row('rebuild from an identical sync', r.identical, '<= 0.1 of first render')
    row('rebuild after one building was added', r.added, '')
    row('state push touching every building', r.patch, r.n === 1000 ? 'script < 16 ms' : '')
  }
})
