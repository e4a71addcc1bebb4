#include "ImportExport/QTExport/QTUtils2.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include <unicode/unistr.h>

#include "core/Assert.h"
#include "core/Console.h"
#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "core/Memory.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/ExactEditRate.h"
#include "engine/IExportProgress.h"
#include "engine/SequenceQueries.h"
#include "engine/Timecode.h"

#include "ImportExport/common/ExportCommon.h"
#include "base/ByteOrder.h"
#include "base/ErrorBoundary.h"

namespace {

constexpr const char* kInternalError1 =
    "The QuickTime movie could not be made fast-start because of an internal error (1).";
constexpr const char* kInternalError5 =
    "The QuickTime movie could not be made fast-start because of an internal error (5).";
constexpr const char* kSourceFile = "QTUtils2";

constexpr uint32_t kMoov = FourCC("moov");
constexpr uint32_t kMdat = FourCC("mdat");
constexpr uint32_t kFree = FourCC("free");
constexpr uint32_t kWide = FourCC("wide");
constexpr uint32_t kTrak = FourCC("trak");
constexpr uint32_t kMdia = FourCC("mdia");
constexpr uint32_t kMinf = FourCC("minf");
constexpr uint32_t kStbl = FourCC("stbl");
constexpr uint32_t kStco = FourCC("stco");
constexpr uint32_t kCo64 = FourCC("co64");

constexpr int64_t kCopyStep = 4096;
// Deeper than any movie the sample tables can sit in (moov/trak/mdia/minf/stbl);
// bounds the walk of a crafted tree.
constexpr int kMaxAtomDepth = 16;
constexpr int64_t kShiftStep = 1048576;

[[noreturn]] void RaiseInternal(const char* text, const char* reason, int64_t position) {
    +XError(stx_func(text)).AddParam("str reason", reason).AddParam("int64 position", position);
}

// The file functions take 32-bit counts: a count that does not fit is
// refused, never cut to another one.
int32_t FileCount(int64_t count, int64_t position) {
    if (count < 0 || count > INT32_MAX) {
        RaiseInternal(kInternalError1, "a read or write of more than 2147483647 bytes at once",
                      position);
    }
    return static_cast<int32_t>(count);
}

// Reads exactly count bytes at pos; a short read raises.
void ReadExactly(fileRec* file, void* data, int64_t count, int64_t pos) {
    const int32_t got = NVReadFile(file, data, FileCount(count, pos), pos, kFilePosStart);
    if (got != count) {
        +XError("FILE_READ_FAILED").AddParam("int64 position", pos).AddParam("int64 count", count);
    }
}

void WriteAll(fileRec* file, const void* data, int64_t count, int64_t pos) {
    NVWriteFile(file, data, FileCount(count, pos), pos, kFilePosStart);
}

void WriteAtomHeader(fileRec* file, int64_t pos, uint32_t size, uint32_t type) {
    uint8_t header[8];
    PutBE32(header, size);
    PutBE32(header + 4, type);
    WriteAll(file, header, 8, pos);
}

// ---- chunk-offset tables inside a movie atom held in memory

struct OffsetTable {
    size_t entries;  // position of the first entry in the block
    uint32_t count;
    bool wide;  // 'co64'
};

// Walks the children of [begin, end) of the block, descending into the
// containers that lead to the sample tables; every size must add up.
void FindOffsetTables(const uint8_t* block, size_t begin, size_t end,
                      std::vector<OffsetTable>& tables, int depth = 0) {
    if (depth > kMaxAtomDepth) RaiseInternal(kInternalError5, "atoms nested too deep", int64_t(begin));
    size_t pos = begin;
    while (pos < end) {
        if (end - pos < 8) RaiseInternal(kInternalError5, "atom header cut off", int64_t(pos));
        uint64_t size = GetBE32(block + pos);
        const uint32_t type = GetBE32(block + pos + 4);
        size_t header = 8;
        if (size == 1) {
            if (end - pos < 16) RaiseInternal(kInternalError5, "atom header cut off", int64_t(pos));
            size = GetBE64(block + pos + 8);
            header = 16;
        } else if (size == 0) {
            size = end - pos;  // runs to the end of its parent
        }
        if (size < header || size > end - pos) {
            RaiseInternal(kInternalError5, "atom size does not fit its parent", int64_t(pos));
        }
        const size_t dataBegin = pos + header;
        const size_t atomEnd = pos + size;
        if (type == kTrak || type == kMdia || type == kMinf || type == kStbl) {
            FindOffsetTables(block, dataBegin, atomEnd, tables, depth + 1);
        } else if (type == kStco || type == kCo64) {
            if (atomEnd - dataBegin < 8)
                RaiseInternal(kInternalError5, "chunk table cut off", int64_t(pos));
            const uint32_t count = GetBE32(block + dataBegin + 4);
            const uint64_t entrySize = type == kCo64 ? 8 : 4;
            if (uint64_t(count) * entrySize > atomEnd - dataBegin - 8) {
                RaiseInternal(kInternalError5, "chunk table count exceeds its atom", int64_t(pos));
            }
            tables.push_back({dataBegin + 8, count, type == kCo64});
        }
        pos = atomEnd;
    }
}

// The tables of the movie atom at the start of the block (after a 'wide').
std::vector<OffsetTable> MovieOffsetTables(const char* moov, int64_t moovSize) {
    const auto* block = reinterpret_cast<const uint8_t*>(moov);
    const size_t total = moovSize > 0 ? size_t(moovSize) : 0;
    size_t at = 0;
    if (total >= 16 && GetBE32(block) == 8 && GetBE32(block + 4) == kWide) at = 8;
    if (total - at < 8 || GetBE32(block + at + 4) != kMoov) {
        RaiseInternal(kInternalError1, "the block holds no movie atom", 0);
    }
    uint64_t size = GetBE32(block + at);
    size_t header = 8;
    if (size == 1) {
        if (total - at < 16) RaiseInternal(kInternalError5, "atom header cut off", int64_t(at));
        size = GetBE64(block + at + 8);
        header = 16;
    }
    if (size < header || size > total - at) {
        RaiseInternal(kInternalError5, "movie atom size does not fit", int64_t(at));
    }
    std::vector<OffsetTable> tables;
    FindOffsetTables(block, at + header, at + size, tables);
    return tables;
}

// The position of the first 32-bit chunk offset that would pass 2^32 when
// delta is added, if any.
std::optional<size_t> OverflowingChunkOffset(const char* moov,
                                             const std::vector<OffsetTable>& tables,
                                             int64_t delta) {
    const auto* block = reinterpret_cast<const uint8_t*>(moov);
    for (const OffsetTable& table : tables) {
        if (table.wide) continue;
        for (uint32_t i = 0; i < table.count; ++i) {
            const size_t at = table.entries + 4 * size_t(i);
            if (uint64_t(GetBE32(block + at)) + uint64_t(delta) > 0xFFFFFFFFull) return at;
        }
    }
    return std::nullopt;
}

// A movie that stays as it is: still a valid movie, only not fast-start.
void LogLeftAsItIs(const char* reason) {
    dprintf1("%s", (std::string("Fast start: the movie is left as it is: ") + reason + ".\n").c_str());
}

// ---- the top-level layout and what the rewrite will do

struct FastStartPlan {
    const AtomRecord* moov = nullptr;
    const AtomRecord* mdat = nullptr;
    int64_t needed = 0;                // the movie atom with its 'wide'
    std::optional<int64_t> freeStart;  // in-place move: where the free space starts
    int64_t freeSize = 0;
};

// The first run of consecutive 'free' atoms from atoms[first] up to the media
// atom whose sizes sum to needed or reach needed + 8.
bool FindFreeSpace(const std::vector<AtomRecord>& atoms, size_t first, const AtomRecord* mdat,
                   int64_t needed, FastStartPlan& plan) {
    std::optional<int64_t> runStart;
    int64_t sum = 0;
    for (size_t i = first; i < atoms.size() && &atoms[i] != mdat; ++i) {
        const AtomRecord& atom = atoms[i];
        if (atom.type != kFree) {
            runStart.reset();
            continue;
        }
        if (!runStart) {
            runStart = atom.start;
            sum = 0;
        }
        sum += int64_t(atom.size);
        if (sum == needed || sum >= needed + 8) {
            plan.freeStart = runStart;
            plan.freeSize = sum;
            return true;
        }
    }
    return false;
}

void SetProgressMessage(IExportProgress* progress) {
    if (progress == nullptr) return;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(stx_func("Making fast start movie..."));
    progress->SetMessage(reinterpret_cast<const char16_t*>(text.getTerminatedBuffer()));
}

// Moves the movie atom into the free space before the media data; no chunk
// offset changes.
void MoveMovieIntoFreeSpace(fileRec* file, const FastStartPlan& plan) {
    const AtomRecord& moov = *plan.moov;
    const int64_t freeStart = *plan.freeStart;
    StMacPointerBlock buffer(kCopyStep);
    const int64_t dest = moov.afterWide ? freeStart + 8 : freeStart;
    CopyFileRange(file, file, moov.start, dest, int64_t(moov.size), buffer.Get(), kCopyStep);
    if (moov.afterWide) WriteAtomHeader(file, freeStart, 8, kWide);
    if (plan.freeSize >= plan.needed + 8) {
        WriteAtomHeader(file, freeStart + plan.needed, uint32_t(plan.freeSize - plan.needed),
                        kFree);
    }
    WriteAtomHeader(file, moov.start, uint32_t(moov.size), kFree);
}

// Reads, checks and describes the layout; raises before anything is written.
// Empty when the file is to be left as it is.
std::optional<FastStartPlan> PlanFastStart(fileRec* file, std::vector<AtomRecord>& atoms) {
    if (!ReadTopLevelAtoms(file, atoms)) {
        if (NVGetFileSize(file) <= 0) RaiseInternal(kInternalError1, "the file is empty", 0);
        LogLeftAsItIs("an atom size needs more than 32 bits");
        return std::nullopt;
    }
    FastStartPlan plan;
    std::optional<size_t> freeIndex;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const AtomRecord& atom = atoms[i];
        if (plan.mdat == nullptr) {
            if (atom.type == kFree && !freeIndex) freeIndex = i;
            if (atom.type == kMoov) return std::nullopt;  // already fast-start
            if (atom.type == kMdat) plan.mdat = &atom;
        } else if (atom.type == kMoov) {
            plan.moov = &atom;
            break;
        }
    }
    if (plan.moov == nullptr) {
        RaiseInternal(
            kInternalError1,
            plan.mdat == nullptr ? "no media data atom" : "no movie atom after the media data", 0);
    }
    plan.needed = int64_t(plan.moov->size) + (plan.moov->afterWide ? 8 : 0);
    if (freeIndex) FindFreeSpace(atoms, *freeIndex, plan.mdat, plan.needed, plan);
    if (!plan.freeStart && plan.moov != &atoms.back()) return std::nullopt;  // no room
    return plan;
}

// The shift with the movie atom (read from dataStart + dataLength) in hand.
void ShiftMovieDataBeforeMoov(fileRec* file, int64_t dataStart, int64_t dataLength,
                              const StMacPointerBlock& moov, IExportProgress* progress) {
    const int64_t moovSize = int64_t(moov.Size());
    StMacPointerBlock step{size_t(kShiftStep)};
    // Patched in memory first: a movie atom that cannot be patched stops the
    // rewrite before the file is touched.
    PatchChunkOffsets(moov.Get(), moovSize);

    // Once the first step has overwritten the old movie atom the file is only
    // whole again when the new one is written, so a cancel is honoured after.
    bool aborted = false;
    const int64_t total = dataLength / 1000;
    int64_t done = 0;
    while (done < dataLength) {
        const int64_t count = std::min(kShiftStep, dataLength - done);
        const int64_t from = dataStart + dataLength - done - count;
        ReadExactly(file, step.Get(), count, from);
        WriteAll(file, step.Get(), count, from + moovSize);
        done += count;
        const int64_t moved = done / 1000;
        const int64_t percent = total > 0 ? moved * 100 / total : 100;
        if (progress != nullptr && percent > 10 && !aborted) {
            progress->SetProgress(moved, total);
            aborted = progress->IsAborted();
        }
    }
    WriteAll(file, moov.Get(), moovSize, dataStart);
    if (aborted) +XError("BASE_USER_ABORT");
}

void RewriteForFastStart(fileRec* file, IExportProgress* progress) {
    std::vector<AtomRecord> atoms;
    const std::optional<FastStartPlan> plan = PlanFastStart(file, atoms);
    if (!plan) return;
    const AtomRecord& moov = *plan->moov;
    if (plan->freeStart) {
        // Check the movie atom's tree before it is moved.
        FileCount(int64_t(moov.size), moov.start);
        StMacPointerBlock block{size_t(moov.size)};
        ReadExactly(file, block.Get(), int64_t(moov.size), moov.start);
        MovieOffsetTables(block.Get(), int64_t(moov.size));
        MoveMovieIntoFreeSpace(file, *plan);
        return;
    }
    const AtomRecord& mdat = *plan->mdat;
    const int64_t blockStart = mdat.afterWide ? mdat.start - 8 : mdat.start;
    const int64_t blockEnd = moov.afterWide ? moov.start - 8 : moov.start;
    // The shift grows every chunk offset by the movie atom's size; offsets
    // that 32 bits no longer hold leave the movie as it was written.
    FileCount(plan->needed, blockEnd);
    StMacPointerBlock block{size_t(plan->needed)};
    ReadExactly(file, block.Get(), plan->needed, blockEnd);
    if (OverflowingChunkOffset(block.Get(), MovieOffsetTables(block.Get(), plan->needed),
                               plan->needed)) {
        LogLeftAsItIs("a chunk offset would pass 4 GiB");
        return;
    }
    ShiftMovieDataBeforeMoov(file, blockStart, blockEnd - blockStart, block, progress);
}

}  // namespace

// ---- StMacPointerBlock

StMacPointerBlock::StMacPointerBlock(size_t size)
    : m_block(static_cast<char*>(NvNewPtr(size))), m_size(size) {
    if (m_block == nullptr) {
        +XError("CORE_MEM_ALLOC_FAILED")
             .AddParam("str className", "StMacPointerBlock")
             .AddParam("str methodName", "StMacPointerBlock")
             .AddParam("int32 bytesRequested", static_cast<int32_t>(size))
             .AddParam("int32 memAllocID", int32_t(0));
    }
}

StMacPointerBlock::~StMacPointerBlock() { NvDisposePtr(m_block); }

// ---- file helpers

void CopyFileRange(fileRec* source, fileRec* dest, int64_t sourcePos, int64_t destPos,
                   int64_t length, char* buffer, int64_t bufferSize) {
    while (length > 0) {
        const int64_t step = std::min(length, bufferSize);
        ReadExactly(source, buffer, step, sourcePos);
        WriteAll(dest, buffer, step, destPos);
        sourcePos += step;
        destPos += step;
        length -= step;
    }
}

void ReadAtomHeader(fileRec* file, int64_t pos, AtomRecord& record) {
    uint8_t header[16];
    const int32_t got = NVReadFile(file, header, 8, pos, kFilePosStart);
    if (got != 8) RaiseInternal(kInternalError1, "atom header cut off by the end of the file", pos);
    record = AtomRecord{};
    record.type = GetBE32(header + 4);
    const uint32_t size32 = GetBE32(header);
    if (size32 == 1) {
        if (NVReadFile(file, header, 16, pos, kFilePosStart) != 16) {
            RaiseInternal(kInternalError1, "atom header cut off by the end of the file", pos);
        }
        record.type = GetBE32(header + 4);
        record.size = GetBE32(header + 12);
        record.tooBig = GetBE32(header + 8) != 0;
        record.dataStart = pos + 16;
        record.dataSize = uint32_t(record.size - 16);
        record.is64BitSize = true;
    } else {
        record.size = size32;
        record.dataStart = pos + 8;
        record.dataSize = uint32_t(size32 - 8);
    }
    record.start = pos;
}

bool ReadTopLevelAtoms(fileRec* file, std::vector<AtomRecord>& atoms) {
    const int64_t length = NVGetFileSize(file);
    if (length <= 0) return false;
    atoms.clear();
    int64_t pos = 0;
    while (pos < length) {
        AtomRecord record;
        ReadAtomHeader(file, pos, record);
        if (record.tooBig) return false;
        const uint64_t header = record.is64BitSize ? 16 : 8;
        if (record.size == 0) {
            // Size 0: the atom runs to the end of the file.
            record.size = uint64_t(length - pos);
            record.dataSize = record.size - header;
        }
        if (record.size < header) RaiseInternal(kInternalError1, "atom size below its header", pos);
        if (record.size > uint64_t(length - pos)) {
            RaiseInternal(kInternalError1, "atom runs past the end of the file", pos);
        }
        // A 'wide' counts only as a whole atom of the walk: the 8 bytes before
        // an atom may as well be the last bytes of the media data.
        record.afterWide = !atoms.empty() && atoms.back().type == kWide &&
                           atoms.back().size == 8 && atoms.back().start + 8 == pos;
        atoms.push_back(record);
        pos += int64_t(record.size);
    }
    return true;
}

void ShiftMovieDataForMoov(fileRec* file, int64_t dataStart, int64_t dataLength, int64_t moovSize,
                           IExportProgress* progress) {
    // Refused before anything is read or written: the movie atom is written
    // in one piece once the data has moved.
    FileCount(moovSize, dataStart + dataLength);
    StMacPointerBlock moov{size_t(moovSize)};
    ReadExactly(file, moov.Get(), moovSize, dataStart + dataLength);
    ShiftMovieDataBeforeMoov(file, dataStart, dataLength, moov, progress);
}

void PatchChunkOffsets(char* moov, int64_t moovSize, int64_t delta) {
    const std::vector<OffsetTable> tables = MovieOffsetTables(moov, moovSize);
    auto* block = reinterpret_cast<uint8_t*>(moov);
    // Every entry is checked before any is changed, so a failure leaves the block as it was.
    if (const std::optional<size_t> at = OverflowingChunkOffset(moov, tables, delta)) {
        RaiseInternal(kInternalError5, "a 32-bit chunk offset would pass 4 GiB", int64_t(*at));
    }
    for (const OffsetTable& table : tables) {
        for (uint32_t i = 0; i < table.count; ++i) {
            if (table.wide) {
                uint8_t* p = block + table.entries + 8 * size_t(i);
                PutBE64(p, GetBE64(p) + uint64_t(delta));
            } else {
                uint8_t* p = block + table.entries + 4 * size_t(i);
                PutBE32(p, uint32_t(GetBE32(p) + uint64_t(delta)));
            }
        }
    }
}

void PatchChunkOffsets(char* moov, int64_t moovSize) {
    PatchChunkOffsets(moov, moovSize, moovSize);
}

void MakeFastStartMovie(AFileLocator* movie, IExportProgress* progress) {
    SetProgressMessage(progress);
    if (movie == nullptr) +XError("CORE_INVALID_VALUE").AddParam("str valName", "movie");
    UniqueFileRec file;
    try {
        file.reset(NVOpenFile(*movie, kFileOpenRead | kFileOpenWrite));
    } catch (const XError& error) {
        if (error.FindCode("DISK_DATA_TOO_BIG")) return;
        xraisexerror(SaveCaughtException(kSourceFile, 172));
    }
    const XError kept =
        GuardXError(kSourceFile, 357, [&] { RewriteForFastStart(file.get(), progress); });
    if (!kept.IsEmpty()) xraisexerror(kept);  // the closer closes the file
    NVCloseFile(file.release());
}

// ---- start timecode

bool GetSequenceStartTimecode(int16_t* hours, int16_t* minutes, int16_t* seconds, int16_t* frames,
                              bool* dropFrame, ATrackGroup* trackGroup, int32_t rateNumerator,
                              int32_t rateDenominator) {
    if (rateDenominator == 0) return false;
    // Rounded, so that 30000/1001 counts at 30 frames per second.
    const uint32_t fps = uint32_t(
        IntFromEditRate(ExactEditRateFromFloat(double(rateNumerator) / double(rateDenominator))));
    IExportSetting* setting = GetCachedExportSetting();
    // Without a cached setting the export is taken as not limited to the marks.
    if (setting == nullptr) __FtlAssertFailed("exportSettings", kSourceFile, __LINE__);
    std::optional<timecode_t> tc;
    if (setting != nullptr && setting->GetUseInOut()) {
        bool missing = false;
        const timecode_t atIn = GetNamedTC(trackGroup, kNamedTCMarkIn, 1, 0, &missing);
        if (!missing && atIn.frames != 0) tc = atIn;
    }
    if (!tc) {
        bool missing = false;
        const timecode_t start = GetNamedTC(trackGroup, kNamedTCStart, 1, 0, &missing);
        if (missing) return false;
        tc = start;
    }
    if (tc->fps != fps) *tc = TCConvertFPS(*tc, fps);
    const timecodeFields_t fields = TCGetFields(*tc);
    *hours = int16_t(fields.hours);
    *minutes = int16_t(fields.minutes);
    *seconds = int16_t(fields.seconds);
    *frames = int16_t(fields.frames);
    if (dropFrame != nullptr) *dropFrame = (tc->flags & kTimecodeDropFrame) != 0;
    return true;
}
