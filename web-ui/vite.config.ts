import { defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'

/**
 * Chromium's engine compiles a function the first time it runs. The canvas's
 * code (the canvas library with it) first runs in the first render of a
 * world, which then paid for compiling most of it, some 40 to 110 ms. Marked
 * at its head as all called on load, its file is compiled as it loads (on a
 * background thread, while the loading screen or the menu shows); engines
 * without such hints take it for a comment.
 */
const compileCanvasOnLoad: Plugin = {
  name: 'compile-canvas-on-load',
  generateBundle(_, bundle) {
    for (const chunk of Object.values(bundle)) {
      if (chunk.type === 'chunk' && chunk.moduleIds.some(isCanvasModule)) chunk.code = `//# allFunctionsCalledOnLoad\n${chunk.code}`
    }
  },
}

function isCanvasModule(id: string): boolean {
  return id.includes('/node_modules/@logicflow/') || id.includes('/src/components/canvas/')
}

// Absolute base: the desktop program serves the page from veltra://localhost/
// and answers unknown paths with index.html, so every asset URL must be rooted.
export default defineConfig({
  base: '/',
  plugins: [vue(), compileCanvasOnLoad],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  server: {
    port: 5188,
    strictPort: true,
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    rolldownOptions: {
      output: {
        // The component framework with its router and store in one file of
        // its own, preloaded by the page and shared by every screen.
        codeSplitting: {
          groups: [{ name: 'vue', test: /[\\/]node_modules[\\/](@vue|vue|vue-router|pinia)[\\/]/ }],
        },
      },
    },
  },
})
