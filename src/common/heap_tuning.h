#pragma once
// How the process's heap hands memory back to the system, set once at the start of main().

namespace tovana {

// Keeps freed large buffers in the heap for the next use instead of returning them to the
// system and taking them back at once: Qt's PDF writer takes and frees two 16 MB buffers
// for every page, which otherwise costs two system calls and fresh zeroed pages per page.
// The heap keeps at most 64 MB free at its top.
void KeepFreedBuffersForReuse();

}  // namespace tovana
