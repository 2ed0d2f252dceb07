#pragma once

namespace veltra::store {

// Hands the free pages of every heap arena back to the system. A load frees
// what it read and the game it replaced all at once, and the allocator
// would otherwise keep that memory for the process to the end.
void ReleaseFreeMemory();

}  // namespace veltra::store
