import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { createInterface } from 'node:readline'

export interface GameServer {
  port: number
  home: string
  /** Every line the server wrote, standard output and error together. */
  output: string[]
  stop(): Promise<void>
}

/**
 * Starts veltra-client with the shipped game data (or the data folder given)
 * and a fresh HOME, and waits for its PORT: line.
 */
export async function startGameServer(binary: string, repoDir: string, timeoutMs = 20000, dataDir?: string): Promise<GameServer> {
  const home = await mkdtemp(path.join(tmpdir(), 'veltra-e2e-home-'))
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home }
  delete env.XDG_CONFIG_HOME
  delete env.XDG_DATA_HOME
  const child: ChildProcess = spawn(
    binary,
    ['--data-dir', dataDir ?? path.join(repoDir, 'resources/Data'), '--mods-dir', path.join(repoDir, 'resources/Mods')],
    { env, stdio: ['ignore', 'pipe', 'pipe'] },
  )
  const output: string[] = []
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()))

  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no PORT: line from ${binary} in ${timeoutMs} ms:\n${output.join('\n')}`)), timeoutMs)
    child.once('error', (err) => {
      clearTimeout(timer)
      reject(new Error(`cannot start ${binary}: ${err.message}`))
    })
    child.once('exit', (code) => {
      clearTimeout(timer)
      reject(new Error(`${binary} ended with status ${code} before its port:\n${output.join('\n')}`))
    })
    createInterface({ input: child.stderr! }).on('line', (line) => output.push(line))
    createInterface({ input: child.stdout! }).on('line', (line) => {
      output.push(line)
      const m = /^PORT:(\d+)\s*$/.exec(line.trim())
      if (m) {
        clearTimeout(timer)
        resolve(Number(m[1]))
      }
    })
  })

  return {
    port,
    home,
    output,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM')
        const forced = setTimeout(() => child.kill('SIGKILL'), 8000)
        await exited
        clearTimeout(forced)
      }
      await rm(home, { recursive: true, force: true })
    },
  }
}
