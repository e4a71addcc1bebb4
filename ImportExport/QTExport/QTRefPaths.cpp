/*
 * Builds the values a reference movie records about its media: sound sample codes, frame lengths
 * in movie time units and data reference paths. The two path functions do their work inside a
 * guard, collect the result in local strings and write the caller's buffers only after the guard
 * has come back without an error. Drive paths go through one template that asks for the network
 * path, creates the share if that is allowed, and asks again. The length limit is checked on the
 * way, so a long path raises an error and is not shortened.
 */
#include "QTRefPaths.h"

#include <cctype>
#include <memory>
#include <string>

#include <unicode/unistr.h>

#include "base/ErrorBoundary.h"
#include "core/Assert.h"
#include "core/CoreEvents.h"
#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "core/NetShares.h"
#include "core/XError.h"
#include "engine/MSMLocator.h"
#include "engine/ProjectGlobals.h"

namespace {

constexpr int32_t kShareEventCategory = 1;
constexpr int32_t kShareEventLevel = 2;

// The reported capacity counts the terminator: it says 261, while the longest path that passes has
// 260 units.
[[noreturn]] void RaisePathTooLong(const char* methodName, size_t length) {
    +XError("CORE_PATH_TOO_LONG")
         .AddParam("str className", "QTCompExport")
         .AddParam("str methodName", methodName)
         .AddParam("int32 capacity", static_cast<int32_t>(kRefPathUnits))
         .AddParam("int64 length", static_cast<int64_t>(length));
}

// A drive path: longer than one character, a letter, then ':'.
template <class Char>
bool IsDrivePath(const std::basic_string<Char>& path) {
    return path.size() > 1 && path[0] < 0x80 && std::isalpha(static_cast<int>(path[0])) &&
           path[1] == ':';
}

// The four core functions of one width.
template <class Char>
struct Shares;
template <>
struct Shares<char> {
    static int32_t ToNet(const char* local, char* out, int32_t size) {
        return LocalToNetPathA(local, out, size);
    }
    static int32_t Add(const char* local) { return AddShareForLocalPathA(local, nullptr); }
};
template <>
struct Shares<char16_t> {
    static int32_t ToNet(const char16_t* local, char16_t* out, int32_t size) {
        return LocalToNetPathW(local, out, size);
    }
    static int32_t Add(const char16_t* local) { return AddShareForLocalPathW(local, nullptr); }
};

// The network path of a local drive path. Sharing the drive is the caller's
// decision (allowShare) and is logged; nothing else makes a share.
template <class Char>
std::basic_string<Char> ToNetworkPath(const std::basic_string<Char>& local, bool allowShare) {
    Char buffer[kRefPathUnits] = {};
    const auto size = static_cast<int32_t>(kRefPathUnits);
    // The first lookup also tells whether the drive is shared. Only the "not shared" answer leads
    // to the branch below; other failures fall through to the checks after it.
    int32_t result = Shares<Char>::ToNet(local.c_str(), buffer, size);
    if (result == kNetPathNotShared) {
        if (!allowShare) +XError("MEDIA_DRIVE_NOT_SHARED");
        LogCoreEvent(kShareEventCategory, kShareEventLevel,
                     "QTCompExport: sharing drive %c: for network references",
                     static_cast<char>(local[0]));
        if (Shares<Char>::Add(local.c_str()) != kNetPathOK) +XError("ADD_MEDIA_SHARE_FAILED");
        // The first lookup gave no path, so it is repeated now that the share exists. If the drive
        // still counts as not shared, the last check raises.
        result = Shares<Char>::ToNet(local.c_str(), buffer, size);
    }
    // A network path longer than a data reference holds is refused, never cut.
    if (result == kNetPathBufferTooSmall) RaisePathTooLong("LocalToNetPath", kRefPathUnits);
    if (result != kNetPathOK) +XError("CREATE_NETWORK_REFERENCE_FAILED");
    return std::basic_string<Char>(buffer);
}

// The size test comes before the copy, so out is untouched when this raises. A path of 260 units
// copies 261, terminator included.
void CopyOut(const std::u16string& path, char16_t* out, const char* methodName) {
    if (path.size() >= kRefPathUnits) RaisePathTooLong(methodName, path.size());
    std::char_traits<char16_t>::copy(out, path.c_str(), path.size() + 1);
}

std::u16string ToUtf16(const std::string& text) {
    // ICU does not promise a terminator behind getBuffer(), so the string is built from pointer
    // and length.
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
    return out;
}

}  // namespace

uint32_t GetAudioSampleFourChar(int16_t bits, bool littleEndian) {
    // 'in24' is returned for both byte orders, so a caller that must tell them apart has to
    // compare littleEndian as well.
    if (bits == 24) return FourCC("in24");
    return littleEndian ? FourCC("sowt") : FourCC("twos");
}

int32_t TargetUnitsToMovieTime(int32_t value) {
    // The rate is count x 10^exponent, and the result is value / rate. A negative exponent
    // therefore scales the numerator and a positive one the denominator, which keeps the division
    // in integers.
    const ExactEditRate_t rate =
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate);
    // 64 bits throughout; the powers stay within them for any 16-bit exponent
    // that a real rate has (a larger one makes the result not fit: -1).
    __int128 numerator = 1;
    __int128 denominator = rate.count;
    for (int16_t e = rate.exponent; e < 0; ++e) {
        numerator *= 10;
        if (numerator > INT64_MAX) return -1;
    }
    for (int16_t e = rate.exponent; e > 0; --e) {
        denominator *= 10;
        if (denominator > INT64_MAX || denominator < INT64_MIN) return -1;
    }
    if (denominator == 0) return -1;
    const __int128 product = numerator * value;
    const bool negative = (product < 0) != (denominator < 0);
    const __int128 magnitude = product < 0 ? -product : product;
    const __int128 divisor = denominator < 0 ? -denominator : denominator;
    // Adding half the divisor to the magnitude rounds halves away from zero, with the sign put
    // back afterwards. For value 600, count 23976 and exponent -3 this is (600000 + 11988) / 23976
    // = 25.
    const __int128 rounded = (magnitude + divisor / 2) / divisor;
    const __int128 result = negative ? -rounded : rounded;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int32_t>(result);
}

bool MakeNetworkReferencePathA(AFileLocator* file, bool makeNetwork, bool allowShare,
                               char16_t* outPath) {
    if (file == nullptr || outPath == nullptr || !file->Exists()) return false;
    std::u16string result;
    const XError kept = QEL_GUARD([&] {
        // The file's 8-bit path, as a buffer of kRefPathUnits bytes holds it.
        std::string path = ToUtf8(file->GetFullPath());
        // The limit applies to UTF-8 bytes here: 200 letters of two bytes each are 400 bytes and
        // are refused, although they would fit as UTF-16.
        if (path.size() >= kRefPathUnits) {
            RaisePathTooLong("MakeNetworkReferencePathA", path.size());
        }
        // A path that does not start with a drive letter, such as one already in \\server\share
        // form, is recorded as it stands.
        if (makeNetwork && IsDrivePath(path)) path = ToNetworkPath(path, allowShare);
        result = ToUtf16(path);
        if (result.size() >= kRefPathUnits) {
            RaisePathTooLong("MakeNetworkReferencePathA", result.size());
        }
    });
    if (!kept.IsEmpty()) xraisexerror(kept);
    CopyOut(result, outPath, "MakeNetworkReferencePathA");
    return !result.empty();
}

bool MakeNetworkReferencePathW(ALocator* locator, bool makeNetwork, bool allowShare,
                               char16_t* outPath, char16_t* outLocalPath) {
    if (locator == nullptr || outPath == nullptr) return false;
    std::u16string result;
    std::u16string local;
    bool exists = true;
    const XError kept = QEL_GUARD([&] {
        AFileLocator* file = dynamic_cast<AFileLocator*>(locator);
        std::unique_ptr<AFileLocator> resolved;
        // A locator that is no file locator must be a media-id locator. The file it resolves to is
        // owned by `resolved`, which lives until the end of the guarded block.
        if (file == nullptr) {
            resolved.reset(AFileLocator::New());
            AFileLocator* msmFileLocator = resolved.get();
            FTL_ASSERT(msmFileLocator != NULL);
            const auto* msmLocator = dynamic_cast<MSMLocator*>(locator);
            FTL_ASSERT(msmLocator != NULL);
            if (msmLocator == nullptr ||
                !AMediaStreamManager::ResolveMediaID(msmLocator->GetMediaID(), msmFileLocator)) {
                exists = false;
                return;
            }
            file = msmFileLocator;
        }
        if (!file->Exists()) {
            exists = false;
            return;
        }
        result = file->GetFullPath();
        // The local path is measured before any conversion, so one that is too long is refused
        // even if its network form would fit.
        if (result.size() >= kRefPathUnits) {
            RaisePathTooLong("MakeNetworkReferencePathW", result.size());
        }
        if (makeNetwork && IsDrivePath(result)) {
            local = result;
            result = ToNetworkPath(result, allowShare);
        }
    });
    if (!kept.IsEmpty()) xraisexerror(kept);
    if (!exists) return false;
    CopyOut(result, outPath, "MakeNetworkReferencePathW");
    // local is filled only when a drive path was converted, so otherwise outLocalPath keeps its
    // old content. Its length was checked above, so this copy cannot fail after outPath has been
    // written.
    if (outLocalPath != nullptr && !local.empty()) {
        CopyOut(local, outLocalPath, "MakeNetworkReferencePathW");
    }
    return !result.empty();
}
