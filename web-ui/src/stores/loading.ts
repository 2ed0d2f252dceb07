import { defineStore } from 'pinia'
import { ref } from 'vue'
import { loadingTexts } from '@/texts'

export interface LoadingError {
  message: string
}

export const useLoadingStore = defineStore('loading', () => {
  const progress = ref(0)
  const statusText = ref('')
  const isComplete = ref(false)
  const error = ref<LoadingError | null>(null)

  function setStatus(text: string, percent: number) {
    statusText.value = text
    progress.value = Math.min(100, Math.max(0, Number.isFinite(percent) ? percent : 0))
  }

  function setComplete() {
    progress.value = 100
    statusText.value = loadingTexts.ready
    isComplete.value = true
  }

  function setError(record: LoadingError) {
    error.value = record
  }

  function clearError() {
    error.value = null
  }

  function reset() {
    progress.value = 0
    statusText.value = ''
    isComplete.value = false
    error.value = null
  }

  return { progress, statusText, isComplete, error, setStatus, setComplete, setError, clearError, reset }
})
