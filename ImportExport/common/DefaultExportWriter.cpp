#include "ImportExport/common/DefaultExportWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/Translate.h"
#include "core/Volumes.h"

#include "base/ErrorBoundary.h"

namespace {

constexpr const char* kUnableToOpen = "Unable to open file for writing.";
constexpr const char* kUnableToAllocate = "Unable to allocate XDCAM write buffer.";

// What the host's file functions mean by these modes.
constexpr int32_t kOpenNew = kFileOpenNewForWriting;                          // 10
constexpr int32_t kOpenNewDirect = kFileOpenNewForWriting | kFileOpenDirect;  // 26
constexpr int32_t kOpenExisting = kFileOpenWrite;                             // 2

// One buffer goes to the file in one NVWriteFile call, whose count is 32-bit.
constexpr uint64_t kLargestBuffer =
    uint64_t(std::numeric_limits<int32_t>::max()) / kFileDirectAlignment * kFileDirectAlignment;

// The folder-path query takes at most this many characters.
constexpr size_t kFolderPathCapacity = 262;

uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

uint32_t Kilobytes(uint64_t bytes) {
    return uint32_t(std::min<uint64_t>(bytes / 1024, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

DefaultExportWriter::DefaultExportWriter(const char16_t* path, bool direct, uint64_t bufferSize)
    : m_bufferSize(bufferSize ? bufferSize : kDefaultExportWriterBufferSize), m_direct(direct) {
    if (!path) +XError(stx_func(kUnableToOpen));
    m_path = path;
    // A path that does not fit is refused: cut, it would name another file.
    if (m_path.empty() || m_path.size() > kMaxHostPathLength) {
        +XError(stx_func(kUnableToOpen)).AddParam("int32 pathLength", int32_t(m_path.size()));
    }

    // The buffer first: a writer that cannot have it leaves no empty file.
    if (m_direct) m_bufferSize = RoundUp(m_bufferSize, kFileDirectAlignment);
    if (m_bufferSize > kLargestBuffer) +XError(stx_func(kUnableToAllocate));
    m_buffer.reset(static_cast<uint8_t*>(NvNewAlignedPtr(m_bufferSize, kFileDirectAlignment)));
    if (!m_buffer) +XError(stx_func(kUnableToAllocate));

    m_locator.reset(AFileLocator::New());
    if (!m_locator) +XError(stx_func(kUnableToOpen));
    m_locator->SetPathUTF16(m_path.c_str());
    m_file.reset(
        NVOpenFile(*m_locator, m_direct ? kOpenNewDirect : kOpenNew, kExportFilePermissions));
}

DefaultExportWriter::~DefaultExportWriter() {
    if (m_state == State::Open) {
        // No Finish: the pending bytes still go out, but a failure can only be
        // logged, and the file is then deleted below.
        XError failure = QEL_GUARD([&] { WriteTailAndClose(); });
        if (!failure.IsEmpty()) m_state = State::Failed;
    }
    if (m_state == State::Failed) QEL_GUARD([&] { DeleteFile(); });
}

template <class Step>
void DefaultExportWriter::Writing(Step&& step) {
    try {
        step();
    } catch (...) {
        // Logged by the caller's boundary, which sees the error raised.
        m_failure = CaughtExceptionAsXError();
        m_state = State::Failed;
        throw;
    }
}

int64_t DefaultExportWriter::Write(const void* data, int32_t count) {
    if (m_state == State::Failed) xraisexerror(m_failure);
    if (m_state != State::Open || count < 1 || !data) return m_bytesWritten;
    Writing([&] {
        const uint8_t* from = static_cast<const uint8_t*>(data);
        uint64_t left = uint64_t(count);
        while (left > 0) {
            const uint64_t piece = std::min(left, m_bufferSize - m_used);
            std::memcpy(m_buffer.get() + m_used, from, piece);
            m_used += piece;
            from += piece;
            left -= piece;
            if (m_used == m_bufferSize) {
                NVWriteFile(m_file.get(), m_buffer.get(), int32_t(m_bufferSize), 0, kFilePosEnd);
                m_used = 0;
            }
        }
    });
    m_bytesWritten += count;
    return m_bytesWritten;
}

void DefaultExportWriter::Finish() {
    if (m_state == State::Failed) xraisexerror(m_failure);
    if (m_state != State::Open) return;
    Writing([&] { WriteTailAndClose(); });
    m_state = State::Finished;
}

void DefaultExportWriter::WriteTailAndClose() {
    if (m_used > 0 && m_direct) {
        // The tail is not a whole number of aligned blocks: append it
        // through a buffered open.
        NVCloseFile(m_file.release());
        m_file.reset(NVOpenFile(*m_locator, kOpenExisting, kExportFilePermissions));
        NVWriteFile(m_file.get(), m_buffer.get(), int32_t(m_used), 0, kFilePosEndTail);
    } else if (m_used > 0) {
        NVWriteFile(m_file.get(), m_buffer.get(), int32_t(m_used), 0, kFilePosEnd);
    }
    m_used = 0;
    // Closed explicitly so that a failed close fails the finish.
    NVCloseFile(m_file.release());
}

void DefaultExportWriter::DeleteFile() {
    m_file.reset();
    if (m_locator) m_locator->Delete();
}

void DefaultExportWriter::CloseAndDelete() {
    QEL_GUARD([&] { DeleteFile(); });
    m_locator.reset();
    m_used = 0;
    m_bytesWritten = 0;
    m_state = State::Deleted;
}

uint32_t DefaultExportWriter::GetFreeSpace() const {
    if (!m_locator) return 0;
    AVolumeSpace space(*m_locator);
    if (space.IsKnown()) return Kilobytes(space.GetFreeBytes());
    try {
        std::unique_ptr<ADirLocator> folder(ADirLocator::NewParentOf(*m_locator));
        char16_t folderPath[kFolderPathCapacity];
        folder->GetFullPathUTF16(folderPath, kFolderPathCapacity);
        uint64_t freeBytes = 0;
        return GetFreeSpaceUNCPath(folderPath, &freeBytes) ? Kilobytes(freeBytes) : 0;
    } catch (const XError&) {
        return 0;
    }
}
