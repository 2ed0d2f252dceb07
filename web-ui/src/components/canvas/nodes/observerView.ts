// The platform's views are mobx observers whose binding never ends the
// reaction that follows a view's render when the view unmounts (the
// platform's node views end it themselves, its edge views do not): a view
// the renderer dropped would stay subscribed to what its last render read,
// and render again for changes to a model that stays.

/** Ends the reaction that follows an observer view's render; for its unmount. */
export function endRenderReaction(view: { render: unknown }): void {
  ;(view.render as { $mobx?: { dispose(): void } }).$mobx?.dispose()
}
