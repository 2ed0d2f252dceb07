/*
 * Trims glibc's malloc heaps; with another C library it does nothing.
 */
#include "internal/store/release_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veltra::store {

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace veltra::store
