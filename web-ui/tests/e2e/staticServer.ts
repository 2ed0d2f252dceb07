import { createReadStream } from 'node:fs'
import { stat } from 'node:fs/promises'
import { createServer, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import path from 'node:path'

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.json': 'application/json',
  '.mp4': 'video/mp4',
  '.mp3': 'audio/mpeg',
  '.ogg': 'audio/ogg',
  '.webm': 'video/webm',
  '.woff2': 'font/woff2',
}

// URL path prefix under which the server answers file-asset URLs: the path
// after it is the percent-encoded absolute file path, as the desktop's
// asset://localhost/ scheme takes it.
export const ASSET_PREFIX = '/__asset/'

export interface StaticServer {
  origin: string
  assetBase: string
  close(): Promise<void>
}

function inside(folder: string, file: string): boolean {
  const rel = path.relative(folder, file)
  return rel !== '' && !rel.startsWith('..') && !path.isAbsolute(rel)
}

async function isFile(file: string): Promise<boolean> {
  try {
    return (await stat(file)).isFile()
  } catch {
    return false
  }
}

/**
 * Serves the built pages as the desktop program does (unknown paths get
 * index.html) and the resource folder's files under ASSET_PREFIX, refusing
 * any file outside that folder.
 */
export async function startStaticServer(distDir: string, resourceDir: string): Promise<StaticServer> {
  const dist = path.resolve(distDir)
  const resources = path.resolve(resourceDir)
  const server: Server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? '/', 'http://localhost')
      let file: string
      if (url.pathname.startsWith(ASSET_PREFIX)) {
        file = path.resolve(decodeURIComponent(url.pathname.slice(ASSET_PREFIX.length)))
        if (!inside(resources, file) || !(await isFile(file))) {
          res.writeHead(inside(resources, file) ? 404 : 403).end()
          return
        }
      } else {
        file = path.resolve(dist, '.' + decodeURIComponent(url.pathname))
        if (!inside(dist, file) || !(await isFile(file))) file = path.join(dist, 'index.html')
      }
      const type = TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream'
      res.writeHead(200, { 'Content-Type': type, 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' })
      createReadStream(file).pipe(res)
    } catch {
      res.writeHead(400).end()
    }
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address() as AddressInfo
  const origin = `http://localhost:${port}`
  return {
    origin,
    assetBase: origin + ASSET_PREFIX,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections()
        server.close(() => resolve())
      }),
  }
}
