/*
 * Checks the scripted IXA writers of qelsim from the caller's side, mostly through the same
 * manager and interfaces an exporter would use. A test describes a writer with an IxaWriterScript,
 * makes it directly or installs it for IXA_Manager to hand out, calls it, and then reads back what
 * qelsim recorded. The records are looked up by the number MakeIxaWriter gives out, while armed
 * failures and some counts belong to qelsim as a whole. The fixture at the end adds a sample
 * consumer writing into a temporary folder, whose tracks go through Setup, WriteSamples and
 * Cleanup in that order.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/AMobContainer.h"
#include "ixa/IXAManager.h"
#include "ixa/IXASampleConsumer.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Media.h"
#include "qelsim/Nux.h"

#include "support/Decode.h"
#include "support/Probe.h"
#include "support/TempDir.h"

namespace {

using qelsim::IxaCall;

constexpr _nuxUID kWriter = NUXUIDFromString("D49F75BA-4965-4CFA-9D11-CD87206287E0");
constexpr _nuxUID kParam = NUXUIDFromString("4BC16D88-5209-4AA8-A095-53A138E8FCB6");

// Asks the global factory for an empty NUX string and fills it. The checks are EXPECTs because a
// function that returns a value cannot use ASSERT.
NUXPtr<INUXString> MakeString(const char16_t* text) {
    NUXPtr<INUXComponentFactory> host;
    EXPECT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, host.OutVoid()), 0);
    NUXPtr<INUXString> string;
    EXPECT_EQ(host->CreateComponent(CLSID_NUXString, nullptr, IID_INUXString, string.OutVoid()), 0);
    size_t n = std::char_traits<char16_t>::length(text);
    // The count includes the terminating zero: u"/tmp/x.mxf" has 10 characters, so 11 are passed.
    string->SetText(NUXStringEncoding_UTF16, text, uint32_t(n + 1));
    return string;
}

// Copies the text out, so the result stays valid after the string changes. The string must already
// hold text, since a u16string cannot be built from a null pointer.
std::u16string TextOf(INUXString* s) {
    const char16_t* text = nullptr;
    s->GetUTF16(&text);
    return text;
}

// The counts below are totals, not differences, so this test relies on no writer having been made
// or kept alive before it.
TEST(IxaManager, MakesAWriterOfAnInstalledPlugInOnly) {
    EXPECT_FALSE(IXA_Manager::Instance().CreateMediaContainerWriter(kWriter));
    qelsim::InstallIxaWriter(kWriter, {});
    auto first = IXA_Manager::Instance().CreateMediaContainerWriter(kWriter);
    auto second = IXA_Manager::Instance().CreateMediaContainerWriter(kWriter);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(qelsim::IxaWritersMade(), 2);
    EXPECT_EQ(qelsim::IxaLiveObjects(), 2);

    // The count starts when the failure is armed: 1 means the next creation, although two writers
    // exist already. It is used up by that one call, so the creation after it succeeds.
    qelsim::FailIxaCallAt(IxaCall::CreateWriter, 1, NUX_E_FAIL);
    EXPECT_FALSE(IXA_Manager::Instance().CreateMediaContainerWriter(kWriter));
    EXPECT_TRUE(IXA_Manager::Instance().CreateMediaContainerWriter(kWriter));
    // The writer made inside the last EXPECT_TRUE died with its temporary pointer, so these two
    // references are the last ones holding live objects.
    first = nullptr;
    second = nullptr;
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);
}

TEST(IxaManager, VolumeWriterIsTheVolumesOwnAndCommittedMobsAreScripted) {
    ABinMobContainer container;  // of no bin: only its own script reaches it
    // The script is registered under this very pointer, so the lookups must pass the same
    // AMobContainer address.
    AMobContainer* bin = &container;
    EXPECT_FALSE(IXA_Manager::Instance().GetMediaVolumeWriter(bin));
    qelsim::IxaWriterScript script;
    script.volumeCapabilities = IXA::kVolumeCapWantsFullSequences;
    qelsim::InstallIxaVolumeWriter(bin, script);
    auto writer = IXA_Manager::Instance().GetMediaVolumeWriter(bin);
    ASSERT_TRUE(writer);
    // A second request returns the same object, unlike container writers, which are made anew for
    // each request.
    EXPECT_EQ(IXA_Manager::Instance().GetMediaVolumeWriter(bin).Get(), writer.Get());
    uint32_t flags = 0;
    EXPECT_EQ(writer->GetVolumeCapabilities(&flags), 0);
    EXPECT_EQ(flags, IXA::kVolumeCapWantsFullSequences);

    // The cast yields only an address to register and look up. No AComposition lives there, so
    // nothing may be read through this pointer.
    auto* comp = reinterpret_cast<AComposition*>(&container);
    EXPECT_FALSE(IXA_Manager::Instance().GetIsMobCommittedInSpecificWritebackVolume(comp, kWriter));
    qelsim::SetIxaMobCommitted(comp, kWriter);
    EXPECT_TRUE(IXA_Manager::Instance().GetIsMobCommittedInSpecificWritebackVolume(comp, kWriter));
}

TEST(IxaWriter, AnswersFromItsScriptAndRecordsEveryCall) {
    qelsim::IxaWriterScript script;
    script.writerCapabilities = 0x28;
    script.supportsInplaceEdit = true;
    // The value is four bytes long, which is what GetSize reports below; an id absent from this
    // map makes GetParameter fail.
    script.parameters[kParam] = {NUXTypeID_UInt32, qelsim::NuxUInt32Bytes(16)};
    script.rewrittenPath = u"/media/C0001.MXF";
    // A scripted result replaces the success code of that kind of call; BeginWrite has none and
    // returns 0.
    script.results[IxaCall::EndWrite] = IXA::IXA_E_REENCODE_NEEDED;
    int32_t number = 0;
    auto writer = qelsim::MakeIxaWriter(script, &number);

    uint32_t caps = 0;
    EXPECT_EQ(writer->GetWriterCapabilities(&caps), 0);
    EXPECT_EQ(caps, 0x28u);
    EXPECT_TRUE(MediaContainerWriterWriterSupportsInplaceEdit(writer.Get()));

    NUXPtr<INUXValue> value;
    ASSERT_EQ(writer->GetParameter(kParam, value.Out()), 0);
    EXPECT_EQ(value->GetSize(), 4u);
    EXPECT_LT(writer->GetParameter(NUXUID_Null, value.Out()), 0);
    // Setting works for an id the script does not list, and the bytes are then found under this
    // writer's number.
    auto flag = qelsim::MakeNuxValue(NUXTypeID_Boolean, qelsim::NuxUInt32Bytes(1));
    EXPECT_EQ(writer->SetParameter(NUXUID_Null, flag.Get()), 0);
    EXPECT_EQ(qelsim::IxaWriterParameters(number).at(NUXUID_Null).data, qelsim::NuxUInt32Bytes(1));

    auto path = MakeString(u"/tmp/x.mxf");
    EXPECT_EQ(writer->SetContainerPath(path.Get()), 0);
    // SetContainerPath also answers through its argument: the caller's own string now holds the
    // rewritten path, so an exporter must read it again after the call.
    EXPECT_EQ(TextOf(path.Get()), u"/media/C0001.MXF");
    EXPECT_EQ(writer->BeginWrite(), 0);
    EXPECT_EQ(writer->EndWrite(), IXA::IXA_E_REENCODE_NEEDED);

    std::vector<std::string> seen;
    for (const auto& r : qelsim::IxaCallsOfWriter(number))
        seen.push_back(qelsim::IxaCallName(r.call));
    // Calls are logged in the order made, refused ones included, hence GetParameter twice. The
    // question about in-place edit leaves no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"GetWriterCapabilities", "GetParameter",
                                              "GetParameter", "SetParameter", "SetContainerPath",
                                              "BeginWrite", "EndWrite"}));
    // The log keeps the path as it was handed in, not the rewritten one.
    EXPECT_EQ(qelsim::IxaCallsOf(IxaCall::SetContainerPath)[0].detail, "/tmp/x.mxf");
}

TEST(IxaWriter, FailsTheKthCallOfAKindAndDoesNothingElse) {
    int32_t number = 0;
    auto writer = qelsim::MakeIxaWriter({}, &number);
    // The first SetParameter passes and the second returns this code. The cast is needed because
    // results are signed and 0x80000123 does not fit a positive int32_t.
    qelsim::FailIxaCallAt(IxaCall::SetParameter, 2, int32_t(0x80000123));
    auto flag = qelsim::MakeNuxValue(NUXTypeID_Boolean, qelsim::NuxUInt32Bytes(1));
    // Two different ids, so that a missing b can be told apart from a value stored by the first
    // call.
    const _nuxUID a = NUXUIDFromString("00000000-0000-0000-0000-000000000001");
    const _nuxUID b = NUXUIDFromString("00000000-0000-0000-0000-000000000002");
    EXPECT_EQ(writer->SetParameter(a, flag.Get()), 0);
    EXPECT_EQ(writer->SetParameter(b, flag.Get()), int32_t(0x80000123));
    // The failed call stored nothing, yet it is in the log with the code it returned.
    EXPECT_EQ(qelsim::IxaWriterParameters(number).count(b), 0u);
    EXPECT_EQ(qelsim::IxaCallsOf(IxaCall::SetParameter).back().result, int32_t(0x80000123));
}

TEST(IxaWriter, OffersItsOptionalInterfacesAsScripted) {
    qelsim::IxaWriterScript script;
    // Must be turned off explicitly: the writer made from a default script further down does offer
    // this interface.
    script.hasParametersXML = false;
    script.hasImageConsumer = true;
    script.imageFormat.pixelFormat = 7;
    script.imageFormat.bufferLineOrientation = 2;
    auto writer = qelsim::MakeIxaWriter(script);
    NUXPtr<IXA::IParametersXML> xml;
    EXPECT_EQ(writer->QueryInterface(IXA::IID_IParametersXML, xml.OutVoid()), NUX_E_NOINTERFACE);
    NUXPtr<IXA::IMediaVolumeWriter> volume;
    EXPECT_EQ(writer->QueryInterface(IXA::IID_IMediaVolumeWriter, volume.OutVoid()),
              NUX_E_NOINTERFACE);
    NUXPtr<IXA::IUncompressedImageConsumer> image;
    ASSERT_EQ(writer->QueryInterface(IXA::IID_IUncompressedImageConsumer, image.OutVoid()), 0);
    // GetImageFormat fills eight values. Only the two that the script set are checked: pixel
    // format comes first and line orientation last.
    uint32_t v[8] = {};
    ASSERT_EQ(image->GetImageFormat(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]), 0);
    EXPECT_EQ(v[0], 7u);
    EXPECT_EQ(v[7], 2u);

    int32_t number = 0;
    auto other = qelsim::MakeIxaWriter({}, &number);
    ASSERT_EQ(other->QueryInterface(IXA::IID_IParametersXML, xml.OutVoid()), 0);
    auto text = MakeString(u"<Parameters/>");
    EXPECT_EQ(xml->SetValues(text.Get()), 0);
    // The XML is kept as narrow text, one entry per SetValues call, under the number of the writer
    // it came from.
    EXPECT_EQ(qelsim::IxaParametersXMLTexts(number), std::vector<std::string>{"<Parameters/>"});
}

// Gives each test a fresh writer and its sample consumer 1, the same index IxaConsumerTracks takes
// later.
class IxaConsumerFiles : public testing::Test {
protected:
    void SetUp() override {
        qelsim::IxaWriterScript script;
        // Sends the consumer's track files into the temporary folder.
        script.mediaFolder = m_dir.path();
        m_writer = qelsim::MakeIxaWriter(script, &m_number);
        ASSERT_EQ(m_writer->GetSampleConsumer(1, m_consumer.Out()), 0);
    }

    // Declared first and therefore destroyed last, after the consumer and writer pointers have
    // been released.
    TempDir m_dir;
    int32_t m_number = 0;
    NUXPtr<IXA::IMediaWriter> m_writer;
    NUXPtr<IXA::ISampleConsumer> m_consumer;
};

TEST_F(IxaConsumerFiles, KeepsEachTrackAndWritesFilesThePeersRead) {
    const qelsim::PictureLayout layout{FourCC("BGRA"), 8, 64, 48, 1, 0, 0, 0, true};
    IXA::SampleFormat video;
    video.pixelFormat = layout.pixelFormat;
    video.width = layout.width;
    video.height = layout.height;
    video.rateNumerator = 30000;
    video.rateDenominator = 1001;
    IXA::SampleFormat audio;
    audio.kind = IXA::kSampleKindAudio;
    audio.sampleRate = 48000;
    audio.bytesPerSample = 3;
    IXA::SampleFormat data;
    data.kind = IXA::kSampleKindData;

    // Track numbers need not be consecutive. A track must be set up before samples are accepted
    // for it.
    ASSERT_EQ(m_consumer->Setup(0, 0), 0);
    ASSERT_EQ(m_consumer->Setup(1, 0), 0);
    ASSERT_EQ(m_consumer->Setup(5, 0), 0);
    std::vector<uint8_t> picture(qelsim::PictureBytes(layout));
    for (int64_t f = 0; f < 3; ++f) {
        // The tags start at 10 while the sample positions start at 0, so a reader that returned
        // positions instead of picture content would be noticed.
        qelsim::RenderPicture(9, 10 + f, layout, picture.data());
        ASSERT_EQ(
            m_consumer->WriteSamples(0, video, f, 1, picture.data(), uint32_t(picture.size())), 0);
    }
    // One channel of 1602 samples at 3 bytes each, 4806 bytes in all.
    std::vector<uint8_t> pcm(1602 * 3);
    qelsim::RenderAudio(9, 0, 0, 1602, 48000, 3, pcm.data());
    ASSERT_EQ(m_consumer->WriteSamples(1, audio, 0, 1602, pcm.data(), uint32_t(pcm.size())), 0);
    const uint8_t packet[] = {1, 2, 3};
    ASSERT_EQ(m_consumer->WriteSamples(5, data, 0, 1, packet, 3), 0);
    for (int32_t t : {0, 1, 5}) ASSERT_EQ(m_consumer->Cleanup(t), 0);

    // Looked up by track number, not position: entry 5 exists although there are three tracks. The
    // size is asserted first so that a missing track stops the test here.
    auto tracks = qelsim::IxaConsumerTracks(m_number, 1);
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].SampleCount(), 3);
    EXPECT_EQ(tracks[1].SampleCount(), 1602);
    EXPECT_EQ(tracks[5].bytes, (std::vector<uint8_t>{1, 2, 3}));

    // The kept bytes begin with the first picture, so its tag can be read without going through
    // the file.
    EXPECT_TRUE(qelsim::ReadPictureTag(tracks[0].bytes.data(), layout)) << "memory";
    auto tags = qeltest::ReadPictureTags(tracks[0].file);
    ASSERT_TRUE(tags.ok) << tags.error;
    EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{10, 11, 12}));
    auto probe = qeltest::ProbeMedia(tracks[1].file);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("audio")->codecName, "pcm_s24le");
    auto decoded = qeltest::DecodeAudio(tracks[1].file, {}, 3);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.FrameCount(), 1602u);
    // With a single channel the index into the decoded samples is the sample number itself, so
    // sample 100 can be compared with the generator's value.
    EXPECT_EQ(decoded.samples[100], qelsim::ToneSample(9, 0, 100, 48000, 3));
}

// Walks track 2 through the wrong orders of calls: before Setup, and after a Cleanup that already
// succeeded.
TEST_F(IxaConsumerFiles, RefusesSamplesAndCleanUpOfTracksNotSetUp) {
    const uint8_t byte = 0;
    IXA::SampleFormat data;
    data.kind = IXA::kSampleKindData;
    EXPECT_EQ(m_consumer->WriteSamples(2, data, 0, 1, &byte, 1), NUX_E_UNEXPECTED);
    EXPECT_EQ(m_consumer->Cleanup(2), NUX_E_UNEXPECTED);
    ASSERT_EQ(m_consumer->Setup(2, 0), 0);
    EXPECT_EQ(m_consumer->Cleanup(2), 0);
    EXPECT_EQ(m_consumer->Cleanup(2), NUX_E_UNEXPECTED);
    // The null data is what gets reported here, although the track has already been cleaned up.
    EXPECT_EQ(m_consumer->WriteSamples(2, data, 0, 1, nullptr, 1), NUX_E_POINTER);
    auto track = qelsim::IxaConsumerTracks(m_number, 1).at(2);
    // Refused calls do not count: three Cleanup calls on this track leave one, and two
    // WriteSamples calls leave no write.
    EXPECT_EQ(track.setups, 1);
    EXPECT_EQ(track.cleanups, 1);
    EXPECT_TRUE(track.writes.empty());
}

}  // namespace
