declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

interface ImportMetaEnv {
  /** Root URL of the update server, when a build names its own (default: the makers' host). */
  readonly VITE_VELTRA_UPDATE_SERVER?: string
}
