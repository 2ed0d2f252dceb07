import { describe, expect, it } from 'vitest'
import { readManifest, safeDownloadUrl } from '../../../src/composables/updateManifest'

const root = 'https://updates.test/'

describe('readManifest', () => {
  it.each([
    ['the same version', { version: '0.1.2' }],
    ['no version', { notes: 'x' }],
    ['an empty version', { version: '' }],
    ['a number', 3],
    ['a text', '0.2.0'],
    ['a list', [{ version: '0.2.0' }]],
    ['false', false],
  ])('%s is up to date', (_name, answer) => {
    expect(readManifest(answer, root)).toEqual({ kind: 'up-to-date' })
  })

  it.each([
    ['a newer version', { version: '0.2.0', notes: '修复\n新增', full_url: 'https://x.test/full' }, '0.2.0', '修复\n新增', 'https://x.test/full'],
    ['an older version', { version: '0.1.1' }, '0.1.1', '', root],
    ['a version of another type', { version: 13, notes: null }, '13', '', root],
    ['a version with spaces', { version: ' 0.1.2' }, ' 0.1.2', '', root],
  ])('%s is offered', (_name, answer, version, notes, fullUrl) => {
    expect(readManifest(answer, root)).toEqual({ kind: 'available', version, notes, fullUrl })
  })

  it('counts a null answer as an error', () => {
    expect(readManifest(null, root).kind).toBe('error')
  })
})

describe('safeDownloadUrl', () => {
  it.each([
    ['https://x.test/full', 'https://x.test/full'],
    ['', root],
    ['http://x.test/full', root],
    ['javascript:alert(1)', root],
    ['file:///etc/passwd', root],
    ['not a url', root],
  ])('%s opens %s', (url, expected) => {
    expect(safeDownloadUrl(url, root)).toBe(expected)
  })
})
