#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DIDDescriptor.h"
#include "ixa/IXAAAFObjects.h"
#include "ixa/IXAFlattening.h"
#include "nux/INUXValue.h"
#include "qelsim/Engine.h"
#include "qelsim/Ixa.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Nux.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/MediaFlattening.h"
#include "componentbase/NUXCall.h"
#include "support/SequenceBuilder.h"

namespace {

constexpr _nuxUID kWriter = NUXUIDFromString("D49F75BA-4965-4CFA-9D11-CD87206287E0");
// Differs from kTransfer, so a primaries value written in the transfer field would show. A later
// test also borrows it as simply another transfer value.
constexpr _nuxUID kPrimaries = NUXUIDFromString("060E2B34-0401-0106-0401-010103030000");
constexpr _nuxUID kTransfer = NUXUIDFromString("060E2B34-0401-0101-0401-010101020000");

// The descriptor of the flattened composition's media on its track index.
AMediaDesc* WrittenMedia(AComposition* flattened, int32_t index) {
    const ATrack* track = flattened->GetTrack(index);
    // The tests put one clip on a track, so anything but a single component is unexpected. Null is
    // returned instead of a failure being raised here, which lets the caller's ASSERT_NE report
    // it.
    if (track == nullptr || track->GetComponent()->GetNumComponents() != 1) return nullptr;
    auto* written = dynamic_cast<APrecompute*>(track->GetComponent()->GetComponent(0));
    // A null from the cast means the component is not a precompute. With more than one file mob
    // there would be no single descriptor to return, so that is null too.
    if (written == nullptr || written->GetFileMobs().size() != 1) return nullptr;
    return written->GetFileMobs()[0]->GetMediaDesc();
}

// The members are made anew for each test, as GoogleTest constructs the fixture per test. Tests
// that loop over cases make their own WriteSession, so no writer or audio setting carries over
// from one case to the next.
class MediaFlattening : public testing::Test {
protected:
    // Disposes of what a flattening made.
    struct Flattened {
        // The destructor disposes of the four objects held here and skips null ones, so it also
        // suits a flattening that produced nothing. Being a destructor, it still runs when an
        // ASSERT leaves the test early.
        IXA::OperableMobsRef mobs;
        ~Flattened() {
            for (AObject* object :
                 std::initializer_list<AObject*>{mobs.trackGroup, mobs.trackLabelList,
                                                 mobs.flattenedComposition, mobs.sequenceMob})
                if (object != nullptr) object->Dispose();
        }
    };

    // Starts without a media writer. A test that flattens with it sets mediaWriter first, except
    // the one that expects the missing writer to be reported.
    WriteSession m_session;
    ixatest::TestFileBehavior m_file = ixatest::MakeFileBehavior(nullptr, kWriter);
};

// One row of the descriptor table: how to make the source, which track kind carries it, and what
// must survive flattening.
struct DescriptorCase {
    const char* name;
    std::function<AMediaDesc*()> make;
    // Picks the builder track the clip goes on, and later decides whether an AFD and channel
    // labels are expected.
    int16_t kind;
    // The written descriptor is of the source's class and keeps its values.
    std::function<void(const AMediaDesc&, const AMediaDesc&)> check;
};

// Sets recognisable values such as 64, 940 and 0x12, which the CDCI check looks for again in the
// written descriptor.
DCDCIDescriptor* ColouredCdci() {
    DCDCIDescriptor* d = DCDCIDescriptor::New(ER_25, 50);
    videoVitals_t v;
    v.width = 64;
    v.fieldHeight = 24;
    v.fieldCount = 2;
    d->SetVideoVitals(v);
    d->SetColorPrimaries(kPrimaries);
    d->SetTransferCharacteristic(kTransfer);
    d->SetReferenceLevels(64, 940);
    d->SetComponentFormat(0x12);
    return d;
}

// Takes each descriptor kind through flattening, file conversion, AFD setting and channel
// labelling, in that order, since the later steps work on the file the earlier ones made.
TEST_F(MediaFlattening, TheFlattenedFilesDescribeTheWrittenMediaOfEachDescriptorKind) {
    const std::vector<DescriptorCase> cases = {
        {"CDCI", [] { return ColouredCdci(); }, kTrackKindVideo,
         [](const AMediaDesc& from, const AMediaDesc& to) {
             const auto& f = dynamic_cast<const DCDCIDescriptor&>(from);
             const auto* t = dynamic_cast<const DCDCIDescriptor*>(&to);
             // A fatal assertion in a lambda returns from the lambda alone. It guards the
             // dereferences below, while the test body carries on after the check.
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->GetColorPrimaries(), f.GetColorPrimaries());
             EXPECT_EQ(t->GetTransferCharacteristic(), f.GetTransferCharacteristic());
             EXPECT_EQ(t->GetBlackReferenceLevel(), 64);
             EXPECT_EQ(t->GetWhiteReferenceLevel(), 940);
             EXPECT_EQ(t->GetComponentFormat(), 0x12u);
             EXPECT_EQ(t->GetVideoVitals().width, 64);
             EXPECT_EQ(t->GetVideoVitals().fieldCount, 2);
         }},
        {"RGBA",
         [] {
             DRGBADescriptor* d = DRGBADescriptor::New(ER_25, 50);
             d->SetComponentRefs(4, 1019);
             d->SetTransferCharacteristic(kTransfer);
             return d;
         },
         kTrackKindVideo,
         [](const AMediaDesc&, const AMediaDesc& to) {
             const auto* t = dynamic_cast<const DRGBADescriptor*>(&to);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->GetComponentMinRef(), 4);
             EXPECT_EQ(t->GetComponentMaxRef(), 1019);
             EXPECT_EQ(t->GetTransferCharacteristic(), kTransfer);
             // The source never set primaries, so the written descriptor must report them as
             // absent and not fill in a default.
             EXPECT_FALSE(t->GetColorPrimaries().has_value());
         }},
        {"PCM big-endian",
         [] {
             PCMAudioDescriptor* d = PCMAudioDescriptor::New(ER_25, 50);
             d->SetLittleEndian(false);
             return d;
         },
         kTrackKindAudio,
         [](const AMediaDesc&, const AMediaDesc& to) {
             const auto* t = dynamic_cast<const PCMAudioDescriptor*>(&to);
             ASSERT_NE(t, nullptr);
             // The source was switched to big-endian, so this shows that the byte order is carried
             // over.
             EXPECT_FALSE(t->IsLittleEndian(0));
             // The case sets no rate or sample size on its source; 48000 and 24 are the figures
             // the session's audio data is given below.
             EXPECT_EQ(t->GetAudioVitals().sampleRate, 48000);
             EXPECT_EQ(t->GetBitsPerSample(), 24);
             EXPECT_EQ(t->GetNumChannels(), 1);
         }},
        {"WAVE", [] { return WAVEDescriptor::New(ER_25, 50); }, kTrackKindAudio,
         [](const AMediaDesc&, const AMediaDesc& to) {
             EXPECT_NE(dynamic_cast<const WAVEDescriptor*>(&to), nullptr);
         }},
        {"AIFC", [] { return AIFCDescriptor::New(ER_25, 50); }, kTrackKindAudio,
         [](const AMediaDesc&, const AMediaDesc& to) {
             EXPECT_NE(dynamic_cast<const AIFCDescriptor*>(&to), nullptr);
         }},
        {"data", [] { return DDataDescriptor::New(ER_25, 50); }, kTrackKindData,
         [](const AMediaDesc&, const AMediaDesc& to) {
             EXPECT_NE(dynamic_cast<const DDataDescriptor*>(&to), nullptr);
         }},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        qeltest::SequenceBuilder b;
        AMediaDesc* source = c.make();
        AComposition* media = b.Media(source);
        (c.kind == kTrackKindVideo   ? b.Video(1)
         : c.kind == kTrackKindAudio ? b.Audio(1)
                                     : b.Data(1))
            .Clip(media, 0, 30);
        // Declared before the session and the flattened mobs, so it is destroyed after them.
        // Locals go in reverse order, and the AAF files made later are released before the mobs
        // are disposed of.
        qeltest::Sequence seq = b.Build();

        WriteSession session;
        session.mediaWriter = qelsim::MakeIxaWriter({});
        session.initialData.SetAudioData(48000, 24, kAudioMixMode_None, kAudioPackage_SingleChannel,
                                         IXA::ExportInitialData::kWrappingNone);
        Flattened f{FlattenMobs(m_file, session, seq)};
        ASSERT_NE(f.mobs.flattenedComposition, nullptr);
        ASSERT_EQ(f.mobs.trackLabelList->GetCount(), 1);
        // The one track is listed by its zero-based index, the same index WrittenMedia is given
        // next.
        EXPECT_EQ(f.mobs.trackNumbers, std::vector<int32_t>{0});
        AMediaDesc* written = WrittenMedia(f.mobs.flattenedComposition, 0);
        ASSERT_NE(written, nullptr);
        ASSERT_NE(written, source);  // the source media keeps its own descriptor
        // The source was created with 50 and the clip takes 30 from 0, so the written media has
        // the clip's length, not the source's.
        EXPECT_EQ(written->GetLength(), 30);
        c.check(*source, *written);

        NUXPtr<IAAFFile> file =
            IXAFileWritebackSession::ConvertMobToAAFFile(f.mobs.flattenedComposition, {}, nullptr);
        ASSERT_TRUE(file);
        // Called for every kind, though just the picture descriptor is expected to take the value;
        // for sound and data it must succeed and leave the AFD unset.
        SetFileMobsAFD(file.Get(), 9);
        const std::vector<ixatest::FileMobSeen> mobs = ixatest::FileMobsOf(file.Get());
        ASSERT_EQ(mobs.size(), 1u);
        EXPECT_EQ(mobs[0].media, written);  // the engine's own descriptor, not a copy
        const bool picture = c.kind == kTrackKindVideo;
        EXPECT_EQ(mobs[0].afd, picture ? std::optional<uint8_t>(9) : std::nullopt);

        // The sequence mob's file reaches the same written media through the flattened composition.
        NUXPtr<IAAFFile> sequenceFile =
            IXAFileWritebackSession::ConvertMobToAAFFile(f.mobs.sequenceMob, {}, nullptr);
        const std::vector<ixatest::FileMobSeen> reached = ixatest::FileMobsOf(sequenceFile.Get());
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_EQ(reached[0].media, written);
        // The AFD was set on the other file. Both files reach the same engine descriptor, so its
        // absence here shows that the value stays with the file it was set on.
        EXPECT_FALSE(reached[0].afd.has_value());

        if (c.kind == kTrackKindAudio) {
            // Starts as true so that the check below passes only if the call really writes false.
            bool has = true;
            EXPECT_EQ(AAFHasMCALabelSubDescriptors(file.Get(), &has), NUX_S_OK);
            EXPECT_FALSE(has);
            EXPECT_EQ(AddMCALabelSubDescriptorsToAAF(seq, f.mobs.trackLabelList,
                                                     f.mobs.flattenedComposition, file.Get(), true),
                      NUX_S_OK);
            EXPECT_EQ(AAFHasMCALabelSubDescriptors(file.Get(), &has), NUX_S_OK);
            EXPECT_TRUE(has);
            // The source has one channel, so exactly one label is expected.
            EXPECT_EQ(ixatest::FileMobsOf(file.Get())[0].labels, std::vector<std::string>{"chL"});
        } else {
            // With no audio track there is nothing to label, and the call answers with a failure
            // code instead of succeeding quietly.
            EXPECT_EQ(AddMCALabelSubDescriptorsToAAF(seq, f.mobs.trackLabelList,
                                                     f.mobs.flattenedComposition, file.Get(), true),
                      NUX_E_FAIL);
        }
    }
}

// Guards against the written descriptor sharing its colour values with the source: a change to one
// must not reach the other.
TEST_F(MediaFlattening, ChangingTheWrittenColourLeavesTheSourceMediaAsItWas) {
    qeltest::SequenceBuilder b;
    DCDCIDescriptor* source = ColouredCdci();
    b.Video(1).Clip(b.Media(source), 0, 10);
    qeltest::Sequence seq = b.Build();
    m_session.mediaWriter = qelsim::MakeIxaWriter({});
    Flattened f{FlattenMobs(m_file, m_session, seq)};
    auto* written = dynamic_cast<DIDDescriptor*>(WrittenMedia(f.mobs.flattenedComposition, 0));
    // Covers both a missing descriptor and one of another class, since dynamic_cast of a null
    // pointer is null as well.
    ASSERT_NE(written, nullptr);
    written->SetTransferCharacteristic(kPrimaries);
    EXPECT_EQ(source->GetTransferCharacteristic(), kTransfer);
}

// The sequence has four audio tracks. A writer limit of 2 lists two of them, while 0 means
// unlimited and lists all four, as does a writer that sets no parameter.
TEST_F(MediaFlattening, TheChannelLimitIsTheWritersParameterOverTheBehaviours) {
    struct Case {
        const char* name;
        std::optional<uint32_t> writerLimit;
        int32_t audioListed;
    };
    for (const Case& c : {Case{"no limit", std::nullopt, 4}, Case{"writer's 2", 2u, 2},
                          Case{"writer's 0 lifts it", 0u, 4}}) {
        SCOPED_TRACE(c.name);
        qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(10, 4, true);
        qelsim::IxaWriterScript script;
        // Tests whether a limit is present, not its value: the 0 case still puts the parameter in
        // the script, and nullopt leaves it out.
        if (c.writerLimit)
            script.parameters[kWriterParamMaxAudioChannels] = {
                NUXTypeID_UInt32, qelsim::NuxUInt32Bytes(*c.writerLimit)};
        WriteSession session;
        session.mediaWriter = qelsim::MakeIxaWriter(script);
        Flattened f{FlattenMobs(m_file, session, seq)};
        EXPECT_EQ(f.mobs.trackLabelList->CountKind(kTrackKindAudio), c.audioListed);
        EXPECT_EQ(f.mobs.trackLabelList->CountKind(kTrackKindVideo), 1);
        EXPECT_EQ(f.mobs.trackLabelList->CountKind(kTrackKindData), 1);
        // Channels over the limit must be missing from the composition too, not just from the
        // list, or track indexes and list entries would no longer match.
        EXPECT_EQ(f.mobs.flattenedComposition->GetNumTracks(), f.mobs.trackLabelList->GetCount());
    }
}

TEST_F(MediaFlattening, FlatteningWithoutAWriterRaisesTheNullObjectCode) {
    qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(10);
    try {
        // m_session has had no writer set. The error arrives as a thrown int32_t, not as a
        // std::exception, so the handler has to catch that exact type.
        FlattenMobs(m_file, m_session, seq);
        ADD_FAILURE() << "no exception";
    } catch (int32_t code) {
        EXPECT_EQ(code, NUX_E_NULLOBJECT);
    }
}

// An AAF file whose framework calls fail at one point.
class FailingAAF : public IAAFFile,
                   public IAAFHeader,
                   public IEnumAAFMobs,
                   public IAAFMob,
                   public IAAFSourceMob,
                   public IAAFDictionary {
public:
    // Steps before the chosen one succeed. No method compares against kDescriptor:
    // GetEssenceDescriptor fails regardless, so this value just lets the run get that far.
    enum Step { kDictionary, kHeader, kMobs, kSourceMob, kDescriptor };
    explicit FailingAAF(Step step) : m_step(step) {}

    int32_t QueryInterface(const _nuxUID& iid, void** out) override {
        *out = nullptr;
        // The source mob is the one interface handed out; a request for any other is refused,
        // whichever step was chosen.
        if (iid != IID_IAAFSourceMob || m_step == kSourceMob) return NUX_E_NOINTERFACE;
        *out = static_cast<IAAFSourceMob*>(this);
        return NUX_S_OK;
    }
    // The counts are fixed because the object lives on the test's stack, so releasing an interface
    // pointer must never delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    int32_t Close() override { return NUX_S_OK; }
    int32_t GetDictionary(IAAFDictionary** out) override {
        return Hand<IAAFDictionary>(kDictionary, out);
    }
    int32_t GetHeader(IAAFHeader** out) override { return Hand<IAAFHeader>(kHeader, out); }
    int32_t GetMobs(const aafSearchCrit_t* criteria, IEnumAAFMobs** out) override {
        // Also checks the caller's search: these expectations run whenever the mobs are requested,
        // even in the case where that request then fails.
        EXPECT_EQ(criteria->searchTag, 2);
        EXPECT_EQ(criteria->mobKind, 2);
        return Hand<IEnumAAFMobs>(kMobs, out);
    }
    int32_t NextOne(IAAFMob** out) override {
        // One mob is handed out, then the enumeration ends. The flag is never reset, so an
        // instance serves a single pass.
        if (m_handed) return AAFRESULT_NO_MORE_OBJECTS;
        m_handed = true;
        *out = this;
        return NUX_S_OK;
    }
    aafMobKind_e GetMobKind() override { return kAAFFileMob; }
    std::string GetName() override { return "failing"; }
    int32_t GetEssenceDescriptor(IAAFEssenceDescriptor** out) override {
        *out = nullptr;
        return NUX_E_FAIL;
    }

private:
    // Shared by the getters: clears the output, fails if this is the chosen step, and otherwise
    // hands out this same object as the requested interface. The assignment converts to the right
    // base, which matters with several interface bases.
    template <class I>
    int32_t Hand(Step step, I** out) {
        *out = nullptr;
        if (m_step == step) return NUX_E_FAIL;
        *out = this;
        return NUX_S_OK;
    }
    Step m_step;
    bool m_handed = false;
};

// The texts quote the failing call's expression down to its local variable names and are compared
// whole, so a rename within that expression has to be matched here.
TEST_F(MediaFlattening, AFailingCallWhileSettingTheAfdIsALogicErrorNamingIt) {
    const std::vector<std::pair<FailingAAF::Step, std::string>> cases = {
        {FailingAAF::kDictionary, "NUX call failed: aafFile->GetDictionary(pDictionary.outArg())"},
        {FailingAAF::kHeader, "NUX call failed: aafFile->GetHeader(pHeader.outArg())"},
        {FailingAAF::kMobs, "NUX call failed: pHeader->GetMobs(&criteria, pEnum.outArg())"},
        {FailingAAF::kSourceMob,
         "NUX call failed: pFileMob->QueryInterface(IID_IAAFSourceMob, (void**)&pSrcMob)"},
        {FailingAAF::kDescriptor, "NUX call failed: pSrcMob->GetEssenceDescriptor(&essDesc)"},
    };
    for (const auto& [step, text] : cases) {
        SCOPED_TRACE(text);
        // A fresh object per case, as the step is fixed at construction and the mob is handed out
        // once.
        FailingAAF file(step);
        try {
            SetFileMobsAFD(static_cast<IAAFFile*>(&file), 9);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), text);
        }
    }
}

TEST_F(MediaFlattening, ANullMobConvertsToNoFile) {
    EXPECT_FALSE(IXAFileWritebackSession::ConvertMobToAAFFile(nullptr, {}, nullptr));
    // Flattening a null mob yields null members rather than an exception, and Flattened copes with
    // them when it goes out of scope.
    Flattened f{
        IXA::CreateFlattenedMobs(m_session.initialData, {}, nullptr, u"", false, false, false, 0)};
    EXPECT_EQ(f.mobs.flattenedComposition, nullptr);
    EXPECT_EQ(f.mobs.sequenceMob, nullptr);
}

TEST_F(MediaFlattening, CommittedClipsAreLeftOutOfTheFile) {
    qeltest::SequenceBuilder b;
    AComposition* first = b.VideoMedia(20);
    AComposition* second = b.VideoMedia(20);
    b.Video(1).Clip(first, 0, 5).Clip(second, 0, 5);
    qeltest::Sequence seq = b.Build();
    // The baseline: with an empty set of committed mobs both clips reach the file, so the smaller
    // count below can be put down to the set alone.
    NUXPtr<IAAFFile> all = IXAFileWritebackSession::ConvertMobToAAFFile(seq, {}, nullptr);
    ASSERT_EQ(ixatest::FileMobsOf(all.Get()).size(), 2u);
    NUXPtr<IAAFFile> some =
        IXAFileWritebackSession::ConvertMobToAAFFile(seq, {first->GetMobID()}, nullptr);
    const std::vector<ixatest::FileMobSeen> left = ixatest::FileMobsOf(some.Get());
    ASSERT_EQ(left.size(), 1u);
    // The count alone would not tell which clip was dropped; the descriptor shows that the second
    // one, whose ID was not in the set, is what remains.
    EXPECT_EQ(left[0].media, qeltest::SequenceBuilder::MediaOf(second));
}

}  // namespace
