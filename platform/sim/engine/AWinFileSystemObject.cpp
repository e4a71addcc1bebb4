#include "engine/AWinFileSystemObject.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kMaxNameBytes = 259;

bool IsFolderReference(std::string_view name) { return name == "." || name == ".."; }

// A folder's name; a file's name is one that is no folder reference too.
bool IsValidName(std::string_view name) {
    if (IsFolderReference(name)) return true;
    if (name.empty() || name.back() == ' ' || name.back() == '.') return false;
    for (unsigned char c : name) {
        if (c < 0x20 || std::strchr("<>:\"|?*\\/", c) != nullptr) return false;
    }
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool AWinFileSystemObject::IsValidFilename(const char* name, int32_t kind) {
    if (name == nullptr) return false;
    std::string_view text(name);
    if (text.size() > kMaxNameBytes) return false;
    if (kind == kFileName) return IsValidName(text) && !IsFolderReference(text);
    if (kind != kFullPath) return false;

    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
        text.remove_prefix(2);
    }
    if (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);
    // The last name is the file's: it must be there.
    for (;;) {
        const size_t end = text.find_first_of("\\/");
        const std::string_view part = text.substr(0, end);
        if (end == std::string_view::npos) return IsValidName(part) && !IsFolderReference(part);
        if (!IsValidName(part)) return false;
        text.remove_prefix(end + 1);
    }
}
