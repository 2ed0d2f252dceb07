import { reactive, readonly, toRefs } from 'vue'
import { invoke } from '@/platform/core'
import { errorText } from '@/platform/errorText'
import { UPDATE_MANIFEST_URL, UPDATE_SERVER_URL } from '@/api/backend'
import { readManifest, safeDownloadUrl } from './updateManifest'

export type UpdateStatus = 'idle' | 'checking' | 'up-to-date' | 'available' | 'updating' | 'error'

interface UpdateState {
  status: UpdateStatus
  errorMsg: string
  newVersion: string
  updateNotes: string
  fullDownloadUrl: string
}

// One state for the whole page: the menu host, the settings row and the
// update dialog all read the same check.
const state = reactive<UpdateState>({
  status: 'idle',
  errorMsg: '',
  newVersion: '',
  updateNotes: '',
  fullDownloadUrl: '',
})

// Each check or update start takes a new number; an answer that arrives after
// a newer one began is dropped, so a slow manifest cannot undo "updating".
let generation = 0

async function checkForUpdate(): Promise<void> {
  const mine = ++generation
  state.status = 'checking'
  state.errorMsg = ''
  let answer: unknown
  try {
    answer = await invoke<unknown>('fetch_url', { url: UPDATE_MANIFEST_URL })
  } catch (reason) {
    if (mine !== generation) return
    state.errorMsg = errorText(reason)
    state.status = 'error'
    return
  }
  if (mine !== generation) return
  const verdict = readManifest(answer, UPDATE_SERVER_URL)
  if (verdict.kind === 'error') {
    state.errorMsg = verdict.message
    state.status = 'error'
  } else if (verdict.kind === 'available') {
    state.newVersion = verdict.version
    state.updateNotes = verdict.notes
    state.fullDownloadUrl = verdict.fullUrl
    state.status = 'available'
  } else {
    state.status = 'up-to-date'
  }
}

async function applyUpdate(): Promise<void> {
  const mine = ++generation
  state.status = 'updating'
  state.errorMsg = ''
  try {
    // On success the shell starts the updater and ends the program.
    await invoke('launch_updater_and_exit')
  } catch (reason) {
    if (mine !== generation) return
    state.errorMsg = errorText(reason)
    state.status = 'error'
  }
}

function openDownloadPage(): void {
  const url = safeDownloadUrl(state.fullDownloadUrl, UPDATE_SERVER_URL)
  window.open(url, '_blank', 'noopener,noreferrer')
}

export function useUpdateCheck() {
  return {
    ...toRefs(readonly(state)),
    checkForUpdate,
    applyUpdate,
    openDownloadPage,
  }
}
