import { defineStore } from 'pinia'
import { ref } from 'vue'
import type { ResourceAmount } from '@/api/protocol'

export const useInventoryStore = defineStore('inventory', () => {
  const resources = ref<Record<string, number>>({})

  function updateResource(id: string, amount: number) {
    resources.value[id] = amount
  }

  function batchUpdate(changes: readonly ResourceAmount[]) {
    for (const change of changes) resources.value[change.resourceId] = change.amount
  }

  function reset() {
    resources.value = {}
  }

  return { resources, updateResource, batchUpdate, reset }
})
