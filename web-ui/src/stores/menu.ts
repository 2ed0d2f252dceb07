import { defineStore } from 'pinia'
import { ref } from 'vue'

export const useMenuStore = defineStore('menu', () => {
  const activeScreen = ref('main')
  const screenHistory = ref<string[]>([])
  const isVideoReady = ref(false)

  function navigateTo(screen: string) {
    screenHistory.value.push(activeScreen.value)
    activeScreen.value = screen
  }

  function goBack() {
    activeScreen.value = screenHistory.value.pop() ?? 'main'
  }

  function setVideoReady(ready: boolean) {
    isVideoReady.value = ready
  }

  function reset() {
    activeScreen.value = 'main'
    screenHistory.value = []
  }

  return { activeScreen, screenHistory, isVideoReady, navigateTo, goBack, setVideoReady, reset }
})
