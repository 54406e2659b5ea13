#include "common/heap_tuning.h"

#include <malloc.h>

namespace tovana {

void KeepFreedBuffersForReuse() {
    // Buffers up to 32 MB come from the heap (not a mapping of their own per use), and free
    // memory at the heap's top is returned only above 64 MB.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

}  // namespace tovana
