import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { setReconnectIdentity } from '@/api/connection'
import { useInventoryStore } from './inventory'
import { readStorage, removeStorage, writeStorage } from './storage'

export interface LoginRecord {
  playerId: string
  username: string
  token: string
}

const KEYS = ['playerId', 'username', 'token'] as const

export const useUserStore = defineStore('user', () => {
  const playerId = ref(readStorage('playerId') ?? '')
  const username = ref(readStorage('username') ?? '')
  const token = ref(readStorage('token') ?? '')

  const isLoggedIn = computed(() => token.value !== '' && playerId.value !== '')

  function setLogin(record: LoginRecord) {
    playerId.value = record.playerId
    username.value = record.username
    token.value = record.token
    for (const key of KEYS) writeStorage(key, record[key])
  }

  function logout() {
    playerId.value = ''
    username.value = ''
    token.value = ''
    for (const key of KEYS) removeStorage(key)
    useInventoryStore().reset()
  }

  return { playerId, username, token, isLoggedIn, setLogin, logout }
})

// A dropped connection comes back as the stored player, read at each attempt.
setReconnectIdentity(() => {
  const user = useUserStore()
  return { loggedIn: user.isLoggedIn, playerId: user.playerId, token: user.token }
})
