// Size of the desktop program's asset store for this build: every file of
// web-ui/dist compressed as the store keeps it (Brotli, quality 11), beside the
// figures of the design's reference build. Run after `npx vite build`:
//   node bench/store-size.mjs [distDir]
import { readdirSync, readFileSync, statSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants } from 'node:zlib'

const REFERENCE = { files: 23, compressed: 480_528, decoded: 1_642_217 }

const here = path.dirname(fileURLToPath(import.meta.url))
const dist = path.resolve(process.argv[2] ?? path.join(here, '..', 'dist'))

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = path.join(dir, name)
    return statSync(full).isDirectory() ? walk(full) : [full]
  })
}

let files
try {
  files = walk(dist)
} catch {
  console.error(`no build in ${dist}: run npx vite build first`)
  process.exit(1)
}

const rows = files.map((file) => {
  const bytes = readFileSync(file)
  const packed = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  })
  return { file: '/' + path.relative(dist, file).split(path.sep).join('/'), decoded: bytes.length, compressed: packed.length }
})

const sum = (key) => rows.reduce((n, r) => n + r[key], 0)
const total = { files: rows.length, compressed: sum('compressed'), decoded: sum('decoded') }
const fmt = (n) => n.toLocaleString('en-US')
const ratio = (a, b) => (b ? (a / b).toFixed(3) : '-')

console.log('asset store         this build    reference    ratio')
for (const key of ['files', 'compressed', 'decoded']) {
  console.log(`${key.padEnd(16)} ${fmt(total[key]).padStart(13)} ${fmt(REFERENCE[key]).padStart(12)} ${ratio(total[key], REFERENCE[key]).padStart(8)}`)
}
console.log(`compressed/decoded ${ratio(total.compressed, total.decoded).padStart(11)} ${ratio(REFERENCE.compressed, REFERENCE.decoded).padStart(12)}`)
console.log('\nlargest files (compressed, decoded):')
for (const r of [...rows].sort((a, b) => b.compressed - a.compressed).slice(0, 8)) {
  console.log(`  ${fmt(r.compressed).padStart(9)} ${fmt(r.decoded).padStart(10)}  ${r.file}`)
}
