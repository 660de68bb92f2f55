#include "platform/Memory.h"

#include <malloc.h>

namespace platform {

void ReleaseFreedMemory() {
    // glibc returns whole free pages of every arena, not only the top of the heap.
    malloc_trim(0);
}

}  // namespace platform
