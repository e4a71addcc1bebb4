#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filemgr/FileMgr.h"
#include "qelsim/FileMgr.h"
#include "qelsim/Sim.h"

#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

struct Returned {
    MEMBUF* record;
    uint32_t status;
    std::thread::id thread;
};

// Keeps what the record callback gives back.
struct Sink {
    std::mutex mutex;
    std::vector<Returned> returned;

    static void Callback(void* context, uint32_t status, MEMBUF* record) {
        auto* sink = static_cast<Sink*>(context);
        std::lock_guard lock(sink->mutex);
        sink->returned.push_back({record, status, std::this_thread::get_id()});
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return returned.size();
    }
};

struct Deleter {
    void operator()(CFileMgrBase* m) const { CFileMgrBase::DestroyFileMgr(m); }
};
using Manager = std::unique_ptr<CFileMgrBase, Deleter>;

// One buffer of bytes the test owns.
struct Buffer {
    explicit Buffer(std::vector<uint8_t> bytes, uint32_t flags) : bytes(std::move(bytes)) {
        record.data = this->bytes.data();
        record.capacity = uint32_t(this->bytes.size());
        record.current = record.data;
        record.length = record.capacity;
        record.flags = flags;
    }
    std::vector<uint8_t> bytes;
    MEMBUF record;
};

class FileMgrTest : public testing::Test {
protected:
    Manager OpenManager(uint32_t flags) {
        Manager m(CFileMgrBase::CreateFileMgr(1, 5));
        EXPECT_TRUE(m);
        EXPECT_TRUE(m->Open(m_hostPath.c_str(), 1, flags));
        EXPECT_TRUE(m->AttachRecordCallback(&Sink::Callback, &m_sink));
        return m;
    }

    TempDir m_dir;
    std::string m_path = m_dir / "clip.ryd";
    std::u16string m_hostPath{m_path.begin(), m_path.end()};
    Sink m_sink;
};

TEST_F(FileMgrTest, WritesEveryBufferAndGivesItBackOnItsOwnThread) {
    Manager m = OpenManager(kFMOpenVideo | kFMOpenAnc | 0x100);
    FMCompressionParams params;
    params.entries[0] = 3;
    params.entries[1] = 1;
    params.entries[2] = 3;
    ASSERT_TRUE(m->SetCompressionType(2, 0, 1, &params, 3));
    ASSERT_TRUE(m->SetExpectedBandwidth(25, 0));
    ASSERT_TRUE(m->SetByteRate(288000, 8));
    ASSERT_TRUE(m->SetSampleSize(6, 8));

    Buffer video({1, 2, 3, 4}, 0x409);
    video.record.current = video.record.data + 1;  // writes from current
    video.record.length = 3;
    video.record.pictureByte = 7;
    video.record.mapperValue1 = 0x11223344;
    video.record.mapperValue2 = 5;
    video.record.mapperPictureType = 2;
    Buffer audio({9, 9, 8, 8, 7, 7}, 0x19);
    ASSERT_TRUE(m->AddBuffer(0, &video.record));
    ASSERT_TRUE(m->AddBuffer(8, &audio.record));
    // The manager counts a buffer back only once its callback has returned.
    ASSERT_TRUE(qeltest::Eventually(
        [&] { return m_sink.Count() == 2 && qelsim::FileMgrBuffersOutstanding() == 0; }));
    for (const Returned& r : m_sink.returned) {
        EXPECT_NE(r.thread, std::this_thread::get_id());
        EXPECT_EQ(r.status, kFMRecordWritten);
    }
    EXPECT_EQ(m_sink.returned[0].record, &video.record);
    EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 0);
    ASSERT_TRUE(m->Close(false));

    const qelsim::RydFile file = qelsim::ReadRydFile(m_path);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_TRUE(file.complete);
    EXPECT_EQ(file.clipFormat, 1u);
    EXPECT_EQ(file.videoStandard, 5u);
    EXPECT_EQ(file.openFlags, 0x111u);
    ASSERT_EQ(file.blocks.size(), 2u);
    const qelsim::RydBlock& v = file.blocks[0];
    EXPECT_EQ(v.track, 0);
    EXPECT_EQ(v.flags, 0x409u);
    EXPECT_EQ(v.data, (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(v.pictureByte, 7);
    EXPECT_EQ(v.mapperValue1, 0x11223344u);
    EXPECT_EQ(v.mapperValue2, 5u);
    EXPECT_EQ(v.mapperPictureType, 2);
    EXPECT_EQ(file.TrackData(8), audio.bytes);

    ASSERT_EQ(file.tracks.size(), 3u);
    const qelsim::RydTrack* t0 = file.Track(0);
    EXPECT_EQ(t0->compressionType, 2);
    EXPECT_EQ(t0->subKind, 1);
    EXPECT_EQ(t0->params, (std::vector<uint8_t>{3, 1, 3}));
    EXPECT_EQ(t0->bandwidth, 25.0);
    EXPECT_EQ(file.Track(8)->byteRate, 288000.0);
    EXPECT_EQ(file.Track(8)->sampleSize, 6u);
    EXPECT_NE(file.Track(4), nullptr);
}

TEST_F(FileMgrTest, HeldBuffersStayWithTheManagerUntilReleased) {
    Manager m = OpenManager(kFMOpenVideo);
    qelsim::HoldFileMgrWrites(true);
    Buffer a({1}, 0x9);
    Buffer b({2}, 0x1);
    ASSERT_TRUE(m->AddBuffer(0, &a.record));
    ASSERT_TRUE(m->AddBuffer(0, &b.record));
    EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 2);
    EXPECT_EQ(m_sink.Count(), 0u);
    qelsim::HoldFileMgrWrites(false);
    ASSERT_TRUE(qeltest::Eventually([&] { return m_sink.Count() == 2; }));
    ASSERT_TRUE(m->Close(false));
    EXPECT_EQ(qelsim::ReadRydFile(m_path).TrackData(0), (std::vector<uint8_t>{1, 2}));
}

TEST_F(FileMgrTest, CloseWritesWhatIsStillHeld) {
    Manager m = OpenManager(kFMOpenVideo);
    qelsim::HoldFileMgrWrites(true);
    Buffer a({1, 2}, 0x19);
    ASSERT_TRUE(m->AddBuffer(0, &a.record));
    ASSERT_TRUE(m->Close(false));
    ASSERT_EQ(m_sink.Count(), 1u);
    EXPECT_EQ(m_sink.returned[0].status, kFMRecordWritten);
    EXPECT_EQ(qelsim::ReadRydFile(m_path).TrackData(0), a.bytes);
}

TEST_F(FileMgrTest, AnAbortedCloseDropsTheQueueGivesEveryBufferBackAndDeletesTheFile) {
    Manager m = OpenManager(kFMOpenVideo);
    qelsim::HoldFileMgrWrites(true);
    Buffer a({1}, 0x9);
    ASSERT_TRUE(m->AddBuffer(0, &a.record));
    ASSERT_TRUE(m->Close(true));
    ASSERT_EQ(m_sink.Count(), 1u);
    EXPECT_EQ(m_sink.returned[0].status, kFMRecordDropped);
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 0);
}

TEST_F(FileMgrTest, DestroyingAnOpenManagerClosesItAsAborted) {
    Manager m = OpenManager(kFMOpenVideo);
    Buffer a({1}, 0x9);
    ASSERT_TRUE(m->AddBuffer(0, &a.record));
    EXPECT_EQ(qelsim::LiveFileMgrs(), 1);
    m.reset();
    EXPECT_EQ(qelsim::LiveFileMgrs(), 0);
    EXPECT_EQ(m_sink.Count(), 1u);
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(FileMgrTest, RefusesWhatItCannotDo) {
    EXPECT_EQ(CFileMgrBase::CreateFileMgr(2, 5), nullptr);
    EXPECT_EQ(CFileMgrBase::CreateFileMgr(1, 1), nullptr);
    EXPECT_EQ(CFileMgrBase::CreateFileMgr(1, 6), nullptr);

    Manager m(CFileMgrBase::CreateFileMgr(1, 4));
    Buffer a({1}, 0x9);
    EXPECT_FALSE(m->AddBuffer(0, &a.record));  // not open
    EXPECT_FALSE(m->SetByteRate(1, 0));
    EXPECT_FALSE(m->Close(false));
    EXPECT_FALSE(m->Open(u"relative.ryd", 1, 1));
    EXPECT_FALSE(m->Open(m_hostPath.c_str(), 2, 1));    // mode
    EXPECT_FALSE(m->Open(m_hostPath.c_str(), 1, 0x2));  // no such track
    EXPECT_FALSE(m->Open(m_hostPath.c_str(), 1, 0));    // no track
    ASSERT_TRUE(m->Open(m_hostPath.c_str(), 1, kFMOpenVideo));
    EXPECT_FALSE(m->Open(m_hostPath.c_str(), 1, kFMOpenVideo));  // already open
    EXPECT_FALSE(m->AddBuffer(4, &a.record));                    // track not opened
    EXPECT_FALSE(m->SetSampleSize(16424, 4));
    EXPECT_FALSE(m->AddBuffer(0, nullptr));
    a.record.length = 2;  // past the capacity
    EXPECT_FALSE(m->AddBuffer(0, &a.record));
    a.record.length = 1;
    a.record.current = a.record.data + 1;
    EXPECT_FALSE(m->AddBuffer(0, &a.record));
    EXPECT_FALSE(m->AttachRecordCallback(nullptr, nullptr));
    EXPECT_FALSE(m->SetBackgroundWriting(false));
    EXPECT_TRUE(m->SetBackgroundWriting(true));
    FMCompressionParams params;
    EXPECT_FALSE(m->SetCompressionType(2, 0, 0, &params, 65));
    EXPECT_EQ(qelsim::FileMgrBuffersOutstanding(), 0);
}

TEST_F(FileMgrTest, ScriptedFailuresAreLoggedAndChangeNothing) {
    qelsim::FailFileMgrCallAt(qelsim::FileMgrCall::AddBuffer, 2);
    qelsim::FailFileMgrCallAt(qelsim::FileMgrCall::Create, 1);
    EXPECT_EQ(CFileMgrBase::CreateFileMgr(1, 5), nullptr);
    Manager m = OpenManager(kFMOpenVideo);
    Buffer a({1}, 0x9);
    Buffer b({2}, 0x1);
    ASSERT_TRUE(m->AddBuffer(0, &a.record));
    EXPECT_FALSE(m->AddBuffer(0, &b.record));
    ASSERT_TRUE(m->AddBuffer(0, &b.record));
    ASSERT_TRUE(m->Close(false));
    EXPECT_EQ(qelsim::ReadRydFile(m_path).TrackData(0), (std::vector<uint8_t>{1, 2}));
    const std::vector<std::string> expected = {
        "Create(1, 5) -> false",        "Create(1, 5)",
        "Open(" + m_path + ", 1, 0x1)", "AttachRecordCallback()",
        "AddBuffer(0, 0x9, 1)",         "AddBuffer(0, 0x1, 1) -> false",
        "AddBuffer(0, 0x1, 1)",         "Close(0)"};
    EXPECT_EQ(qelsim::FileMgrCallLog(), expected);
}

TEST_F(FileMgrTest, ReportsBuffersThatBreakTheTracksFirstAndLastFlags) {
    Manager m = OpenManager(kFMOpenVideo);
    Buffer a({1}, 0x1);   // the first without 0x8
    Buffer b({2}, 0x19);  // a later one with 0x8, and the last
    Buffer c({3}, 0x1);   // after the last
    ASSERT_TRUE(m->AddBuffer(0, &a.record));
    ASSERT_TRUE(m->AddBuffer(0, &b.record));
    ASSERT_TRUE(m->AddBuffer(0, &c.record));
    ASSERT_TRUE(m->Close(false));
    const std::vector<std::string> faults = qelsim::TakeFaults();
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0], "file manager track 0: the first buffer lacks the flag 0x8");
    EXPECT_EQ(faults[1], "file manager track 0: a later buffer has the flag 0x8");
    EXPECT_EQ(faults[2], "file manager track 0 got a buffer after its last one");
}

TEST(ReadRydFile, RefusesWhatIsNoRydFile) {
    TempDir dir;
    EXPECT_FALSE(qelsim::ReadRydFile(dir / "none.ryd").ok);
    const std::string path = dir / "short.ryd";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("RYDF", f);
    std::fclose(f);
    const qelsim::RydFile file = qelsim::ReadRydFile(path);
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.error, "not a RYD file of version 1");
}

}  // namespace
