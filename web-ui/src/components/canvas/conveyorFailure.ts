import { canvasTexts } from '../../texts/canvas'

const t = canvasTexts.conveyorFailures

// First matching row wins; the server's own text is shown when none matches.
const EXACT: ReadonlyArray<[string, string]> = [
  ['insufficient resources', t.insufficientResources],
  ['building definition not found', t.definitionNotFound],
  ['building is not a conveyor type', t.notConveyorType],
]
const CONTAINS: ReadonlyArray<[string, string]> = [
  ['cannot output resource', t.cannotOutput],
  ['cannot accept resource', t.cannotAccept],
  ['resource type not specified', t.resourceNotSpecified],
]

export function conveyorFailureText(serverText: string): string {
  for (const [text, shown] of EXACT) if (serverText === text) return shown
  for (const [part, shown] of CONTAINS) if (serverText.includes(part)) return shown
  return serverText
}
