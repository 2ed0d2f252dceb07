// Screenshots of the canvas after state pushes, to compare two versions of
// the canvas pixel by pixel: on generated worlds of 1,000 and 10,000
// buildings drawn in the canvas bench's page, at zoom 0.4, 1 and 1.7, after
// the first render and after a push to every building of each status (and of
// one the canvas does not know), each a PNG in the folder given. With
// --compare, the number of differing pixels of each pair of two such folders.
// Not part of the test command.
//   node web-ui/bench/push-shots.mjs FOLDER
//   node web-ui/bench/push-shots.mjs --compare FOLDER_A FOLDER_B
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises'
import path from 'node:path'
import { createRequire } from 'node:module'
import { withBenchPages } from './benchPage.mjs'

const SIZES = [1000, 10000]
const ZOOMS = [0.4, 1, 1.7]
const STATUSES = ['working', 'idle', 'no_resource', 'full', 'no_maintenance', 'working', 'unknown']

async function shoot(folder) {
  await mkdir(folder, { recursive: true })
  await withBenchPages('canvas', async (newPage) => {
    for (const n of SIZES)
      for (const zoom of ZOOMS) {
        const page = await newPage()
        await page.waitForFunction(() => typeof window.traceWorld === 'function')
        await page.evaluate(([n, zoom]) => window.traceWorld(n, zoom), [n, zoom])
        const shot = async (name) => {
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 30)))))
          await writeFile(path.join(folder, `${n}-${zoom}-${name}.png`), await page.screenshot())
        }
        await shot('0-first')
        for (const [i, status] of STATUSES.entries()) {
          await page.evaluate((s) => window.tracePush(s), status)
          await shot(`${i + 1}-${status}`)
        }
        await page.close()
      }
  })
}

async function compare(a, b) {
  const { PNG } = createRequire(import.meta.url)('playwright-core/lib/utilsBundle')
  let total = 0
  for (const file of (await readdir(a)).sort()) {
    const [x, y] = await Promise.all([a, b].map(async (dir) => PNG.sync.read(await readFile(path.join(dir, file)))))
    let differ = 0
    if (x.width !== y.width || x.height !== y.height) differ = x.width * x.height
    else for (let i = 0; i < x.data.length; i += 4) if (x.data.readUInt32LE(i) !== y.data.readUInt32LE(i)) differ++
    total += differ
    console.log(file.padEnd(32) + String(differ).padStart(9))
  }
  console.log(`${'differing pixels in all'.padEnd(32)}${String(total).padStart(9)}`)
}

const [first, ...rest] = process.argv.slice(2)
if (first === '--compare') await compare(...rest)
else await shoot(first)
