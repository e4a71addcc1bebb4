#pragma once

// The engine's checks of file names and paths as the host's file system takes
// them.

#include <cstdint>

class AWinFileSystemObject {
public:
    // Kinds of name.
    static constexpr int32_t kFileName = 1;  // one name, without a folder
    static constexpr int32_t kFullPath =
        2;  // a path: an optional drive ("E:"), names between '\' or '/'

    // Whether the host could create a file by this name (a narrow string in
    // the current code page): every name non-empty, free of control
    // characters and of < > : " | ? *, not ending in a space or a dot, the
    // whole at most 259 bytes. False for any other kind.
    static bool IsValidFilename(const char* name, int32_t kind);
};
