// The rows every web benchmark reports, and the one table they are printed in:
// each figure beside its floor measured in the same run, and their ratio.
//   row: { figure, size, script, value, unit, floor, floorName }
//   script: the handlers' own time (ms) or null; value: the figure (with paint
//   where the figure is painted), null when the page cannot do it ("n/a");
//   floor: the reference of the same run, floorName what it is.
import { appendFile } from 'node:fs/promises'

const show = (v, unit) => {
  if (v === null || v === undefined) return 'n/a'
  if (unit === '%') return `${(v * 100).toFixed(1)} %`
  if (unit === 's') return `${(v / 1000).toFixed(2)} s`
  return `${v.toFixed(1)} ms`
}

export function printTable(rows) {
  const line = (cells) =>
    console.log(
      cells[0].padEnd(52) + cells[1].padStart(7) + cells[2].padStart(11) + cells[3].padStart(11) + '  ' + cells[4].padEnd(40) + cells[5].padStart(7),
    )
  line(['figure', 'size', 'script', 'value', 'floor', 'ratio'])
  for (const r of rows) {
    const ratio = r.value !== null && r.floor ? (r.value / r.floor).toFixed(2) : '-'
    const floor = r.floor === null || r.floor === undefined ? '-' : `${show(r.floor, r.floorUnit ?? r.unit)} ${r.floorName}`
    line([r.figure, r.size.toLocaleString('en'), r.script === null || r.script === undefined ? '' : show(r.script, 'ms'), show(r.value, r.unit), floor, ratio])
  }
}

/** Prints the rows, and adds them to the file BENCH_OUT names (one JSON row a line) for scripts/bench-web. */
export async function report(rows) {
  printTable(rows)
  if (process.env.BENCH_OUT) await appendFile(process.env.BENCH_OUT, rows.map((r) => JSON.stringify(r) + '\n').join(''))
}

/** The q-quantile of the values (nearest rank). */
export function quantile(values, q) {
  if (values.length === 0) return null
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)]
}

/** Gaps between consecutive frame start times. */
export const gaps = (stamps) => stamps.slice(1).map((t, i) => t - stamps[i])
