import { defineConfig } from 'vitest/config'

// Each file starts its own game server, page server and browser, so files
// run in parallel; tests inside a file share them and run in order.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    pool: 'forks',
    fileParallelism: true,
    maxWorkers: 4,
    testTimeout: 90_000,
    hookTimeout: 60_000,
  },
})
