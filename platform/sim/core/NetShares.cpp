// The network share table: drive letters and the roots of their shares.
// Nothing here reaches the system's file sharing.

#include "core/NetShares.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "qelsim/Kit.h"
#include "qelsim/NetShares.h"
#include "qelsim/Sim.h"
#include "sim/Kit.h"
#include "sim/Utf.h"

namespace {

constexpr const char* kComponent = "core";
constexpr const char* kAddShare = "AddShareForLocalPath";

// One mutex guards both members: roots maps an upper-case drive letter to its share root, and
// created lists the roots made by AddShare in order.
struct ShareTable {
    std::mutex mutex;
    std::map<char, std::string> roots;
    std::vector<std::string> created;
};

ShareTable& Table() {
    // Built on first use, so g_reset and the calls below never meet an unconstructed table.
    static ShareTable table;
    return table;
}

const qelsim::ResetRegistrar g_reset([] {
    ShareTable& t = Table();
    std::lock_guard lock(t.mutex);
    t.roots.clear();
    t.created.clear();
});

// The drive letter of a drive path ("E:", "e:\..."), upper case; 0 for any other path.
char DriveOf(std::string_view path) {
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

// With E: rooted at \\QELHOST\E, "e:\a" gives \\QELHOST\E\a; out is written only on success.
int32_t NetPath(const std::string& local, std::string& out) {
    const char drive = DriveOf(local);
    if (drive == 0) return kNetPathBadPath;
    ShareTable& t = Table();
    std::lock_guard lock(t.mutex);
    const auto it = t.roots.find(drive);
    if (it == t.roots.end()) return kNetPathNotShared;
    std::string rest = local.substr(2);
    // "E:a" lacks a separator after the colon, so one is put in to keep the root and the rest
    // apart; a bare "E:" gives the root alone.
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/') rest.insert(rest.begin(), '\\');
    out = it->second + rest;
    return kNetPathOK;
}

int32_t AddShare(const std::string& local, const std::string* shareName) {
    const char drive = DriveOf(local);
    const std::string name = shareName != nullptr ? *shareName : std::string(1, drive);
    // Logged and counted before the path is checked, so a bad path also uses up a call number, and
    // a planned fault's value is returned with the table unchanged.
    qelsim::detail::LogCall({kComponent, kAddShare, {std::string(1, drive), name}, "", 0});
    if (const auto fault = qelsim::detail::CountCall(kComponent, kAddShare)) return *fault;
    if (drive == 0) return kNetPathBadPath;
    ShareTable& t = Table();
    std::lock_guard lock(t.mutex);
    // A drive already shared is a success that changes nothing: the first root stays, the new name
    // is ignored and created gets no second entry.
    if (t.roots.count(drive) != 0) return kNetPathOK;
    const std::string root = "\\\\QELHOST\\" + name;
    t.roots[drive] = root;
    t.created.push_back(root);
    return kNetPathOK;
}

}  // namespace

int32_t LocalToNetPathA(const char* localPath, char* netPath, int32_t size) {
    if (localPath == nullptr || netPath == nullptr || size <= 0) return kNetPathBadPath;
    std::string out;
    const int32_t result = NetPath(localPath, out);
    if (result != kNetPathOK) return result;
    // size includes the terminator, so a 12-character result needs 13; netPath is untouched on
    // failure.
    if (out.size() + 1 > static_cast<size_t>(size)) return kNetPathBufferTooSmall;
    std::memcpy(netPath, out.c_str(), out.size() + 1);
    return kNetPathOK;
}

int32_t LocalToNetPathW(const char16_t* localPath, char16_t* netPath, int32_t size) {
    if (localPath == nullptr || netPath == nullptr || size <= 0) return kNetPathBadPath;
    std::string out;
    const int32_t result = NetPath(qelsim::detail::ToUtf8(localPath), out);
    if (result != kNetPathOK) return result;
    const std::u16string wide = qelsim::detail::ToUtf16(out);
    // Here size counts char16_t units, measured after the conversion from UTF-8.
    if (wide.size() + 1 > static_cast<size_t>(size)) return kNetPathBufferTooSmall;
    std::char_traits<char16_t>::copy(netPath, wide.c_str(), wide.size() + 1);
    return kNetPathOK;
}

int32_t AddShareForLocalPathA(const char* localPath, const char* shareName) {
    if (localPath == nullptr) return kNetPathBadPath;
    const std::string name = shareName != nullptr ? shareName : "";
    // The pointer tells a missing name from an empty one: null makes AddShare use the drive
    // letter, so E: becomes \\QELHOST\E.
    return AddShare(localPath, shareName != nullptr ? &name : nullptr);
}

int32_t AddShareForLocalPathW(const char16_t* localPath, const char16_t* shareName) {
    if (localPath == nullptr) return kNetPathBadPath;
    const std::string name = shareName != nullptr ? qelsim::detail::ToUtf8(shareName) : "";
    return AddShare(qelsim::detail::ToUtf8(localPath), shareName != nullptr ? &name : nullptr);
}

namespace qelsim {

void AddNetworkShare(char drive, const std::string& uncRoot) {
    ShareTable& t = Table();
    std::lock_guard lock(t.mutex);
    // Replaces any root the drive had, and does not show up in CreatedNetworkShares.
    t.roots[static_cast<char>(std::toupper(static_cast<unsigned char>(drive)))] = uncRoot;
}

std::vector<std::string> CreatedNetworkShares() {
    ShareTable& t = Table();
    std::lock_guard lock(t.mutex);
    return t.created;
}

}  // namespace qelsim
