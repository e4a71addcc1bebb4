// The file-manager library: one manager writes one RYD file. A writer thread
// takes the submitted buffers in order and writes them; a second thread gives
// each one back through the record callback. Every manager's queues and the
// test controls share one lock.

#include "filemgr/FileMgr.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "filemgr/RydFileFormat.h"
#include "qelsim/FileMgr.h"
#include "qelsim/Sim.h"

#include "sim/Kit.h"
#include "sim/Utf.h"

namespace {

using qelsim::FileMgrCall;
using namespace filemgrsim;

struct ControlState {
    // While set, writers leave submitted buffers in their queues; a manager that is closing
    // ignores it.
    bool hold = false;
    std::vector<std::thread::id> callbackThreads;
};

std::mutex g_mutex;
// Threads with different conditions wait here, so changes are told with notify_all; notify_one
// could wake a thread that cannot go on and leave the right one asleep.
std::condition_variable g_changed;  // queues, hold and closing of every manager
ControlState g_control;
// Goes up in AddBuffer and down once the record callback has returned, so 0 means that no
// submitted buffer is still in use. A reset leaves it alone, because running managers still count
// their buffers down.
int64_t g_outstanding = 0;

qelsim::detail::LiveCounter& ManagersAlive() {
    static auto* count = new qelsim::detail::LiveCounter("file managers");
    return *count;
}

constexpr const char* kComponent = "filemgr";
// A block written on a writer thread.
constexpr const char* kBlockWrite = "BlockWrite";

// Clearing the hold can let waiting writers go on, hence the wake-up.
const qelsim::ResetRegistrar g_reset([] {
    std::lock_guard lock(g_mutex);
    g_control = ControlState{};
    g_changed.notify_all();
});

// The name is the key both for planned failures and for the log, so planning and counting must
// both take it from here.
const char* NameOf(FileMgrCall call) {
    switch (call) {
        case FileMgrCall::Create: return "Create";
        case FileMgrCall::Open: return "Open";
        case FileMgrCall::Close: return "Close";
        case FileMgrCall::AttachRecordCallback: return "AttachRecordCallback";
        case FileMgrCall::AddBuffer: return "AddBuffer";
        case FileMgrCall::SetCompressionType: return "SetCompressionType";
        case FileMgrCall::SetExpectedBandwidth: return "SetExpectedBandwidth";
        case FileMgrCall::SetByteRate: return "SetByteRate";
        case FileMgrCall::SetSampleSize: return "SetSampleSize";
        case FileMgrCall::SetBackgroundWriting: return "SetBackgroundWriting";
    }
    return "?";
}

// Counts the call; true when it is the one planned to fail.
bool CountCall(FileMgrCall call) { return qelsim::detail::CountCall(kComponent, NameOf(call)).has_value(); }

// One call and its arguments as the log shows them.
struct Call {
    FileMgrCall call;
    std::vector<std::string> arguments;
};

// Hands ok back, so a method can log its answer and return it in one statement.
bool Logged(const Call& call, bool ok) {
    qelsim::detail::LogCall({kComponent, NameOf(call.call), call.arguments, ok ? "true" : "false", 0});
    return ok;
}

// Ten significant digits without trailing zeros: 15.0 is logged as "15" and 29.97 as "29.97".
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Enough for the highest flagged track, 8 + 7 = 15.
constexpr size_t kTracks = 16;

// Needs at least one track and no unknown bit. 0xFF00 covers the eight audio bits, so 0x100 passes
// while 0 and 0x10000 are refused.
bool OpenFlagsValid(uint32_t flags) {
    return flags != 0 && (flags & ~uint32_t(kFMOpenVideo | kFMOpenAnc | 0xFF00)) == 0;
}

// The track an open-flag bit stands for: 0x1 -> 0, 0x10 -> 4, 0x100 << i -> 8 + i.
bool TrackInFlags(uint32_t flags, size_t track) {
    if (track == kFMVideoTrack) return (flags & kFMOpenVideo) != 0;
    if (track == kFMAncTrack) return (flags & kFMOpenAnc) != 0;
    if (track >= kFMFirstAudioTrack && track <= kFMLastAudioTrack) {
        return (flags & (kFMOpenFirstAudio << (track - kFMFirstAudioTrack))) != 0;
    }
    // Numbers that no flag stands for, such as 1, can never be opened.
    return false;
}

// What the caller has set for one track. Only the calling thread touches it, and the writer and
// returner never do, so it has no lock; calls on one manager must therefore not overlap.
struct TrackState {
    bool opened = false;
    uint8_t compressionType = 0;
    uint8_t subKind = 0;
    std::array<uint8_t, kRydParamBytes> params{};
    // How many bytes of params were given; the track table stores the whole array, with zeros
    // after them.
    uint8_t paramLength = 0;
    double bandwidth = 0;
    double byteRate = 0;
    uint32_t sampleSize = 0;
    int64_t buffers = 0;
    bool ended = false;  // its last buffer came
};

// The record stays the caller's and is not copied, so it and its data must remain valid until the
// callback gives it back.
struct Submitted {
    uint8_t track;
    MEMBUF* record;
};

struct Returned {
    MEMBUF* record;
    uint32_t status;
};

// A buffer goes from AddBuffer into m_toWrite, through the writer thread to the file, then into
// m_toReturn and through the returner thread to the callback. Open starts both threads and
// CloseFile joins them.
class FileMgr final : public CFileMgrBase {
public:
    FileMgr(int32_t clipFormat, int32_t videoStandard)
        : m_clipFormat(uint32_t(clipFormat)), m_videoStandard(uint32_t(videoStandard)) {}

    // A manager destroyed while open counts as aborted: its file is removed and its threads are
    // joined, since destroying a joinable std::thread ends the program.
    ~FileMgr() override {
        if (m_file != nullptr) CloseFile(true);
    }

    bool Open(const char16_t* path, int32_t mode, uint32_t openFlags) override {
        const std::string hostPath = path ? qelsim::detail::ToUtf8(path) : "(null)";
        const Call text{FileMgrCall::Open, {hostPath, std::to_string(mode), Hex(openFlags)}};
        // A planned failure answers before anything changes, so the same call can be made again.
        if (CountCall(FileMgrCall::Open)) return Logged(text, false);
        // One file per manager: a second Open is refused both while the file is open and after it
        // has closed.
        if (m_file != nullptr || m_closed || path == nullptr || mode != 1 ||
            !OpenFlagsValid(openFlags)) {
            return Logged(text, false);
        }
        std::string posixPath;
        try {
            std::unique_ptr<AFileLocator> locator(AFileLocator::New());
            locator->SetPathUTF16(path);
            posixPath = locator->GetPosixPath();
        } catch (const XError&) {
            // A path the locator rejects becomes a plain false, so the XError does not reach the
            // caller.
            return Logged(text, false);
        }
        // Empties a file that already exists under this path.
        std::FILE* file = std::fopen(posixPath.c_str(), "wb");
        if (file == nullptr) return Logged(text, false);
        m_file = file;
        m_posixPath = posixPath;
        m_openFlags = openFlags;
        for (size_t t = 0; t < kTracks; ++t) m_tracks[t].opened = TrackInFlags(openFlags, t);
        // A placeholder marked incomplete, with table offset 0, which CloseFile overwrites at the
        // end. It is written before the writer thread starts, so the file has one user at a time.
        WriteBytes(Header(false, 0));
        m_writer = std::thread([this] { WriterLoop(); });
        m_returner = std::thread([this] { ReturnerLoop(); });
        return Logged(text, true);
    }

    bool Close(bool abort) override {
        const Call text{FileMgrCall::Close, {abort ? "1" : "0"}};
        // A planned failure leaves the file open and the threads running; a later Close or the
        // destructor finishes the work.
        if (CountCall(FileMgrCall::Close)) return Logged(text, false);
        if (m_file == nullptr) return Logged(text, false);
        return Logged(text, CloseFile(abort));
    }

    bool Reserved3() override { return false; }
    bool Reserved4() override { return false; }

    // May come before or after Open. The returner reads the callback per buffer, so a buffer
    // returned while none is attached is counted off without a call.
    bool AttachRecordCallback(FMRecordCallback callback, void* context) override {
        const Call text{FileMgrCall::AttachRecordCallback, {}};
        if (CountCall(FileMgrCall::AttachRecordCallback) || callback == nullptr) {
            return Logged(text, false);
        }
        std::lock_guard lock(g_mutex);
        m_callback = callback;
        m_context = context;
        return Logged(text, true);
    }

    // True means that the record now belongs to the queues and will come back through the
    // callback; after false the caller keeps it and no callback follows.
    bool AddBuffer(uint8_t track, MEMBUF* record) override {
        Call text{FileMgrCall::AddBuffer, {std::to_string(track)}};
        if (record) {
            text.arguments.push_back(Hex(record->flags));
            text.arguments.push_back(std::to_string(record->length));
        } else {
            text.arguments.push_back("null");
        }
        if (CountCall(FileMgrCall::AddBuffer)) return Logged(text, false);
        if (!Accepts(track, record)) return Logged(text, false);
        // Only after Accepts, because it counts the buffer; a refused one must not pass for the
        // track's first.
        CheckSequence(track, record->flags);
        std::lock_guard lock(g_mutex);
        m_toWrite.push_back({track, record});
        ++g_outstanding;
        // Logged while the lock is held, so the writer cannot take the buffer, nor the callback
        // return it, before the call is in the log.
        Logged(text, true);
        g_changed.notify_all();
        return true;
    }

    bool SetCompressionType(uint8_t type, uint8_t track, uint8_t subKind, const void* params,
                            uint32_t length) override {
        const auto* block = static_cast<const FMCompressionParams*>(params);
        std::string bytes = "none";
        if (block != nullptr) {
            bytes = "[";
            // Runs before the length is checked, so the bound keeps an oversized length from
            // reading past the block.
            for (uint32_t i = 0; i < std::min<uint32_t>(length, kRydParamBytes); ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", block->entries[i]);
                bytes += byte;
            }
            bytes += "]";
        }
        const Call text{FileMgrCall::SetCompressionType,
                        {std::to_string(type), std::to_string(track), std::to_string(subKind),
                         bytes, std::to_string(length)}};
        if (CountCall(FileMgrCall::SetCompressionType)) return Logged(text, false);
        TrackState* t = OpenTrack(track);
        // A null block is fine only with length 0, which clears the track's parameters.
        if (t == nullptr || length > kRydParamBytes || (block == nullptr && length != 0)) {
            return Logged(text, false);
        }
        t->compressionType = type;
        t->subKind = subKind;
        // Cleared first, so a shorter block leaves no bytes of an earlier one behind.
        t->params = {};
        if (block != nullptr) std::copy_n(block->entries, length, t->params.begin());
        t->paramLength = uint8_t(length);
        return Logged(text, true);
    }

    bool Reserved8() override { return false; }

    bool SetExpectedBandwidth(double megabitsPerSecond, uint8_t track) override {
        return SetTrackValue(FileMgrCall::SetExpectedBandwidth, Number(megabitsPerSecond), track,
                             [&](TrackState& t) { t.bandwidth = megabitsPerSecond; });
    }

    bool Reserved10() override { return false; }

    bool SetByteRate(double bytesPerSecond, uint8_t track) override {
        return SetTrackValue(FileMgrCall::SetByteRate, Number(bytesPerSecond), track, [&](TrackState& t) { t.byteRate = bytesPerSecond; });
    }

    bool Reserved12() override { return false; }

    bool SetSampleSize(uint32_t bytesPerUnit, uint8_t track) override {
        return SetTrackValue(FileMgrCall::SetSampleSize, std::to_string(bytesPerUnit), track,
                             [&](TrackState& t) { t.sampleSize = bytesPerUnit; });
    }

    bool Reserved14() override { return false; }
    bool Reserved15() override { return false; }
    bool Reserved16() override { return false; }

    bool SetBackgroundWriting(bool on) override {
        const Call text{FileMgrCall::SetBackgroundWriting, {on ? "1" : "0"}};
        if (CountCall(FileMgrCall::SetBackgroundWriting)) return Logged(text, false);
        return Logged(text, on);
    }

private:
    // Null before Open and after Close as well, because m_file is null then. The track settings
    // therefore work only while the file is open.
    TrackState* OpenTrack(uint8_t track) {
        if (m_file == nullptr || track >= kTracks || !m_tracks[track].opened) return nullptr;
        return &m_tracks[track];
    }

    // The shared path of the single-value setters: count, find the open track, store, log. The
    // setter runs only for an open track, so a refused call changes nothing.
    template <class F>
    bool SetTrackValue(FileMgrCall call, std::string value, uint8_t track, F set) {
        const Call text{call, {std::move(value), std::to_string(track)}};
        if (CountCall(call)) return Logged(text, false);
        TrackState* t = OpenTrack(track);
        if (t == nullptr) return Logged(text, false);
        set(*t);
        return Logged(text, true);
    }

    bool Accepts(uint8_t track, const MEMBUF* record) {
        if (OpenTrack(track) == nullptr || record == nullptr) return false;
        // An empty buffer needs no data pointer; it still passes through the queues and writes a
        // block head.
        if (record->length == 0) return true;
        if (record->data == nullptr || record->current < record->data) return false;
        const size_t start = size_t(record->current - record->data);
        // Testing start first keeps the unsigned subtraction from wrapping. With capacity 100 and
        // start 40, a length of 60 passes and 61 is refused.
        return start <= record->capacity && record->length <= record->capacity - start;
    }

    // The caller's contract: 0x8 on a track's first buffer only, nothing after
    // its last.
    void CheckSequence(uint8_t track, uint32_t flags) {
        TrackState& t = m_tracks[track];
        const std::string name = "file manager track " + std::to_string(track);
        if (t.ended) qelsim::ReportFault(name + " got a buffer after its last one");
        // The flag and an empty count must go together; a mismatch in either direction is
        // reported, not answered with false by AddBuffer.
        if (((flags & kFMBufferFirst) != 0) != (t.buffers == 0)) {
            qelsim::ReportFault(name + (t.buffers == 0 ? ": the first buffer lacks the flag 0x8"
                                                       : ": a later buffer has the flag 0x8"));
        }
        ++t.buffers;
        if ((flags & kFMBufferLast) != 0) t.ended = true;
    }

    // Has the same 32 bytes in both forms: the magic, five 32-bit values and an 8-byte offset.
    // CloseFile relies on this to overwrite it without touching the first block.
    std::vector<uint8_t> Header(bool complete, uint64_t tableOffset) const {
        std::vector<uint8_t> out(kRydMagic, kRydMagic + 4);
        PutLE32(out, kRydVersion);
        PutLE32(out, m_clipFormat);
        PutLE32(out, m_videoStandard);
        PutLE32(out, m_openFlags);
        PutLE32(out, complete ? 1 : 0);
        PutLE(out, tableOffset, 8);
        return out;
    }

    // Starts with the number of open tracks, then gives one entry of fixed size per open track in
    // rising order, so a reader can step through it.
    std::vector<uint8_t> TrackTable() const {
        std::vector<uint8_t> out;
        const auto opened =
            std::count_if(m_tracks.begin(), m_tracks.end(), [](auto& t) { return t.opened; });
        PutLE32(out, uint32_t(opened));
        for (size_t i = 0; i < kTracks; ++i) {
            const TrackState& t = m_tracks[i];
            if (!t.opened) continue;
            out.insert(out.end(), {uint8_t(i), t.compressionType, t.subKind, t.paramLength});
            out.insert(out.end(), t.params.begin(), t.params.end());
            PutLEDouble(out, t.bandwidth);
            PutLEDouble(out, t.byteRate);
            PutLE32(out, t.sampleSize);
            PutLE32(out, 0);
        }
        return out;
    }

    // The writer thread's and (once it has ended) Close's.
    void WriteBytes(const std::vector<uint8_t>& bytes) { WriteBytes(bytes.data(), bytes.size()); }
    void WriteBytes(const uint8_t* bytes, size_t size) {
        // A size of 0 skips the write, as an empty buffer may have a null pointer. The failure
        // mark is never cleared, so one short write decides the fate of the file.
        if (size != 0 && std::fwrite(bytes, 1, size, m_file) != size) m_writeFailed = true;
    }

    // Writes a 24-byte head and then the data from current, which may lie beyond the start of the
    // buffer. The length in the head tells a reader where the next block begins.
    void WriteBlock(uint8_t track, const MEMBUF& record) {
        if (BlockWriteFails()) {
            m_writeFailed = true;
            return;
        }
        std::vector<uint8_t> head{track, 0, 0, 0};
        PutLE32(head, record.flags);
        PutLE32(head, record.length);
        head.insert(head.end(), {record.pictureByte, record.mapperPictureType, 0, 0});
        PutLE32(head, record.mapperValue1);
        PutLE32(head, record.mapperValue2);
        WriteBytes(head);
        WriteBytes(record.current, record.length);
    }

    // The scripted failure of a block write (a full disk, say).
    static bool BlockWriteFails() {
        return qelsim::detail::CountCall(kComponent, kBlockWrite).has_value();
    }

    void WriterLoop() {
        std::unique_lock lock(g_mutex);
        for (;;) {
            // Closing wins over the hold: Close drains a held queue instead of waiting forever in
            // its join.
            g_changed.wait(lock,
                           [this] { return m_closing || (!m_toWrite.empty() && !g_control.hold); });
            if (m_toWrite.empty()) break;  // closing
            const Submitted item = m_toWrite.front();
            m_toWrite.pop_front();
            // Read under the lock for each buffer, so after an abort the ones still queued are
            // dropped, yet go back to their owner.
            const bool drop = m_abort;
            // The disk is written without the shared lock; otherwise one slow write would stop
            // AddBuffer and the threads of every manager.
            lock.unlock();
            if (!drop) WriteBlock(item.track, *item.record);
            lock.lock();
            m_toReturn.push_back({item.record, drop ? kFMRecordDropped : kFMRecordWritten});
            g_changed.notify_all();
        }
        // Set after the last buffer has been queued for return, so the returner cannot leave
        // before handing it back.
        m_writerEnded = true;
        g_changed.notify_all();
    }

    // One thread per manager takes the buffers from the front, so callbacks come one at a time and
    // in the order of submission.
    void ReturnerLoop() {
        std::unique_lock lock(g_mutex);
        for (;;) {
            g_changed.wait(lock, [this] { return m_writerEnded || !m_toReturn.empty(); });
            if (m_toReturn.empty()) break;  // the writer has ended and nothing is left
            const Returned item = m_toReturn.front();
            m_toReturn.pop_front();
            // Copied under the lock, since AttachRecordCallback may replace the pair while the
            // call below runs unlocked.
            const FMRecordCallback callback = m_callback;
            void* const context = m_context;
            auto& threads = g_control.callbackThreads;
            // Keeps each thread id once, noted before the callback runs.
            if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) ==
                threads.end()) {
                threads.push_back(std::this_thread::get_id());
            }
            // The callback may call AddBuffer, which takes the same non-recursive mutex and would
            // deadlock if it were still held.
            lock.unlock();
            if (callback != nullptr) callback(context, item.status, item.record);
            lock.lock();
            // Counted down only after the callback has returned, so a count of 0 also means that
            // callbacks are over.
            --g_outstanding;
            g_changed.notify_all();
        }
    }

    // Lets both threads finish, then either completes the file with its track table and final
    // header or removes it. True with abort set means only that no write failed and the file
    // closed without error.
    bool CloseFile(bool abort) {
        {
            std::lock_guard lock(g_mutex);
            m_closing = true;
            // Set together with m_closing under the lock, so the writer never sees the closing
            // without knowing whether to drop.
            m_abort = abort;
            g_changed.notify_all();
        }
        m_writer.join();
        // The returner ends after the writer, and from here on m_file and m_writeFailed belong to
        // this thread alone. Close must not be called from the record callback, as the returner
        // would then join itself.
        m_returner.join();
        bool ok = !m_writeFailed;
        // A file some of whose buffers could not be written is not kept.
        if (m_writeFailed) abort = true;
        if (!abort) {
            // The table follows the last block; a file without buffers has it right after the
            // 32-byte header.
            const off_t tableOffset = ::ftello(m_file);
            WriteBytes(TrackTable());
            // The complete header goes out only when the table was written and the seek succeeded;
            // until then the file still says that it is incomplete.
            ok = ok && tableOffset >= 0 && !m_writeFailed && std::fseek(m_file, 0, SEEK_SET) == 0;
            if (ok) WriteBytes(Header(true, uint64_t(tableOffset)));
            ok = ok && !m_writeFailed;
        }
        // fclose stands first so that it runs even when ok is already false. Its result counts
        // because buffered bytes may reach the disk only here.
        ok = (std::fclose(m_file) == 0) && ok;
        m_file = nullptr;
        m_closed = true;
        if (abort) std::remove(m_posixPath.c_str());
        return ok;
    }

    const uint32_t m_clipFormat;
    const uint32_t m_videoStandard;
    std::FILE* m_file = nullptr;
    bool m_closed = false;  // a manager writes one file
    std::string m_posixPath;
    uint32_t m_openFlags = 0;
    std::array<TrackState, kTracks> m_tracks{};
    bool m_writeFailed = false;  // the writer thread's until it has ended

    // Guarded by g_mutex.
    FMRecordCallback m_callback = nullptr;
    void* m_context = nullptr;
    std::deque<Submitted> m_toWrite;
    std::deque<Returned> m_toReturn;
    bool m_closing = false;
    bool m_abort = false;
    bool m_writerEnded = false;

    std::thread m_writer;
    std::thread m_returner;
};

}  // namespace

CFileMgrBase* CFileMgrBase::CreateFileMgr(int32_t clipFormat, int32_t videoStandard) {
    const Call text{FileMgrCall::Create, {std::to_string(clipFormat), std::to_string(videoStandard)}};
    // Only clip format 1 with a video standard from 2 to 5 is accepted; other values give null and
    // leave the live count alone.
    if (CountCall(FileMgrCall::Create) || clipFormat != 1 || videoStandard < 2 ||
        videoStandard > 5) {
        Logged(text, false);
        return nullptr;
    }
    Logged(text, true);
    // Matched by the count down in DestroyFileMgr, so a manager must be given back there and not
    // deleted directly.
    ManagersAlive().Up();
    return new FileMgr(clipFormat, videoStandard);
}

void CFileMgrBase::DestroyFileMgr(CFileMgrBase* manager) {
    if (manager == nullptr) return;
    // May block: the destructor of an open manager waits for its threads and for callbacks still
    // running.
    delete manager;
    ManagersAlive().Down();
}

namespace qelsim {

// k counts calls of this kind since the last reset, over all managers; zero and negative values
// are passed on as 0.
void FailFileMgrCallAt(FileMgrCall call, int k) {
    PlanFault(kComponent, NameOf(call), k > 0 ? uint32_t(k) : 0, {}, FaultCounting::SinceReset);
}

std::vector<std::string> FileMgrCallLog() {
    std::vector<std::string> out;
    for (const LoggedCall& call : CallLogOf(kComponent)) {
        // Only failures are marked; a call that succeeded appears as its bare text.
        out.push_back(call.answer == "false" ? call.Text() + " -> false" : call.Text());
    }
    return out;
}

// Block writes are counted under their own name, across the writer threads of all managers and
// apart from the AddBuffer calls.
void FailFileMgrBlockWriteAt(int k) {
    PlanFault(kComponent, kBlockWrite, k > 0 ? uint32_t(k) : 0, {}, FaultCounting::SinceReset);
}

void HoldFileMgrWrites(bool hold) {
    std::lock_guard lock(g_mutex);
    g_control.hold = hold;
    // Wakes the writers so that a released hold takes effect at once.
    g_changed.notify_all();
}

int64_t FileMgrBuffersOutstanding() {
    std::lock_guard lock(g_mutex);
    return g_outstanding;
}

std::vector<std::thread::id> FileMgrCallbackThreads() {
    std::lock_guard lock(g_mutex);
    // Returned by value and copied under the lock, so the caller's list does not change while
    // callbacks go on.
    return g_control.callbackThreads;
}

int LiveFileMgrs() { return int(ManagersAlive().Count()); }

}  // namespace qelsim
