import { availableParallelism } from 'node:os'
import { defineConfig } from 'vitest/config'

// Each file starts its own game server, page server and browser, so files
// run in parallel; tests inside a file share them and run in order.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    pool: 'forks',
    fileParallelism: true,
    // each worker runs a browser and a game server: no more than the cores
    maxWorkers: Math.max(1, Math.min(4, availableParallelism())),
    testTimeout: 90_000,
    hookTimeout: 60_000,
  },
})
