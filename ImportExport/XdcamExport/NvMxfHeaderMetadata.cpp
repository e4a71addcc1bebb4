// The header metadata sets that every XDCAM variant shares (SMPTE 377M
// structural metadata, 379M/382M descriptors), in the order of the header:
// preface, identification, content storage, essence container data, material
// package with its tracks, source package, descriptors, source package tracks.

#include <array>

#include "ImportExport/XdcamExport/NvMxfEncode.h"

namespace NvGenericXDCAM_MXF {
namespace {

// Both packages number their tracks alike: timecode 1, picture 2, sound from 3. A material clip
// finds its source track by this ID and the descriptors name their track by it, so a change here
// moves every link at once.
constexpr uint32_t kTimecodeTrackID = 1;
constexpr uint32_t kPictureTrackID = 2;
// With a sound track per channel, channel i takes ID 3 + i, so channel 0 is track 3 and channel 3
// is track 6.
constexpr uint32_t kFirstSoundTrackID = 3;
// The AES3 wrapping's one sound track of the source package: the last four
// bytes of the AES3 element key.
constexpr uint32_t kAES3SoundTrackNumber = 0x06011000;
constexpr uint32_t kAudioSamplingRate = 48000;

// A text of the Identification set: UTF-16BE, no terminator.
void PutIdentificationText(LocalSet& set, uint16_t tag, const char (&text)[5]) {
    // Four characters of two bytes make the 8 stated here. The array type takes a literal of four
    // characters plus its terminator, which the loop leaves out; a text of another length does not
    // compile.
    ByteWriter& w = set.Item(tag, 8);
    for (int i = 0; i < 4; ++i) w.U16(uint8_t(text[i]));
}

// The last four bytes of channel i's sound element key, of K channels.
uint32_t ChannelTrackNumber(uint32_t channels, uint32_t i) {
    // With 4 channels, channel 2 gives 0x16000300 | 0x00040000 | 0x02 = 0x16040302. Both numbers
    // are cut to a byte so that they cannot spill into the neighbouring bytes.
    return 0x16000300u | (uint32_t(uint8_t(channels)) << 16) | uint8_t(i);
}

}  // namespace

// Writes exactly 8 bytes, a two-byte year and six single bytes, and no tag. Callers open an item
// of length 8 first, so a field added here would break the length they state.
void Encode::PutTimeStamp(ByteWriter& w, const NvMxfTimeStamp& t) const {
    w.U16(t.year);
    w.U8(t.month);
    w.U8(t.day);
    w.U8(t.hour);
    w.U8(t.minute);
    w.U8(t.second);
    // Units of 1/250 s.
    w.U8(uint8_t(t.hundredths * 5 / 2));
}

void Encode::PutPreface(ByteWriter& w, std::span<const UL> essenceContainers) const {
    LocalSet set(w, SetKey(SetKind::Preface));
    set.UID(0x3c0a, Uid(kSlotPreface));
    PutTimeStamp(set.Item(0x3b02, 8), mp_comp->GetModificationTime());
    set.U16(0x3b05, 0x0102);
    // The sets refer to one another by instance UID. A slot used as a reference must be the one
    // the target set writes under 0x3c0a, as BuildIdentification and BuildContentStorage do for
    // the two references here.
    const uint8_t* identification[] = {Uid(kSlotIdentification)};
    set.UIDBatch(0x3b06, identification);
    set.UID(0x3b03, Uid(kSlotContentStorage));
    set.Label(0x3b09, kOP1aLabel);
    set.LabelBatch(0x3b0a, essenceContainers);
    set.Batch(0x3b0b, 0, 0);  // no descriptive metadata schemes
    set.End();
}

void Encode::BuildPreface() {
    // The order matters, because BuildPreface takes a prefix of this array. The AES3 wrapping
    // lists its one container label; otherwise the picture's label, the sound's label and the
    // label for multiple wrappings are listed.
    const std::array<UL, 3> containers = {m_essenceContainerLabel, kAES3FrameWrappedLabel,
                                          kMultipleWrappingsLabel};
    AppendHeader("Preface Set Failure", [&](ByteWriter& w) {
        PutPreface(w, std::span(containers).first(IsAES3Wrapping() ? 1 : 3));
    });
}

void Encode::BuildIdentification() {
    AppendHeader("Identification Set Failure", [&](ByteWriter& w) {
        LocalSet set(w, SetKey(SetKind::Identification));
        set.UID(0x3c0a, Uid(kSlotIdentification));
        set.UID(0x3c09, Uid(kSlotThisGeneration));
        PutIdentificationText(set, 0x3c01, "NRVA");
        PutIdentificationText(set, 0x3c02, "YOMB");
        PutIdentificationText(set, 0x3c04, "3.01");
        set.Item(0x3c05, 16).Zeros(16);
        PutTimeStamp(set.Item(0x3c06, 8), mp_comp->GetModificationTime());
        set.End();
    });
}

void Encode::BuildContentStorage() {
    AppendHeader("Content Storage Set Failure", [&](ByteWriter& w) {
        LocalSet set(w, SetKey(SetKind::ContentStorage));
        set.UID(0x3c0a, Uid(kSlotContentStorage));
        // These are the instance UIDs of the two package sets. The material package has a separate
        // slot for its UMID, so the two slots must not be mixed up here.
        const uint8_t* packages[] = {Uid(kSlotMaterialPackage), Uid(kSlotSourcePackage)};
        set.UIDBatch(0x1901, packages);
        const uint8_t* data[] = {Uid(kSlotEssenceContainerData)};
        set.UIDBatch(0x1902, data);
        set.End();
    });
}

void Encode::BuildEssenceContainerData() {
    AppendHeader("Essence Container Data Set Failure", [&](ByteWriter& w) {
        LocalSet set(w, SetKey(SetKind::EssenceContainerData));
        set.UID(0x3c0a, Uid(kSlotEssenceContainerData));
        // Ties the essence to the source package: prefix and slot are the ones BuildSourcePackage
        // passes on for that package's own UMID, and the two must stay equal for the link to
        // resolve.
        set.UMID(0x2701, m_umidPrefix, Uid(kSlotSourcePackage));
        // The same pair of stream IDs stands as defaults in IndexTableSegment, which
        // WriteConstantIndexSegment leaves as they are. Changing one place alone would detach the
        // index table from its essence.
        set.U32(0x3f06, 1);  // IndexSID
        set.U32(0x3f07, 2);  // BodySID
        set.End();
    });
}

// Writes the package set alone; the tracks it lists are separate sets that must be written
// elsewhere under the same slots. A descriptorSlot of 0 means no descriptor and leaves the item
// out, as for the material package.
void Encode::PutPackage(ByteWriter& w, SetKind kind, uint32_t uidSlot, uint32_t umidSlot,
                        std::span<const uint32_t> trackSlots, uint32_t descriptorSlot) const {
    LocalSet set(w, SetKey(kind));
    set.UID(0x3c0a, Uid(uidSlot));
    set.UMID(0x4401, m_umidPrefix, Uid(umidSlot));
    PutTimeStamp(set.Item(0x4405, 8), mp_comp->GetCreationTime());
    PutTimeStamp(set.Item(0x4404, 8), mp_comp->GetModificationTime());
    set.Batch(0x4403, uint32_t(trackSlots.size()), 16);
    // The batch header has already stated 8 + 16 * n bytes, so exactly one 16-byte UID per slot
    // must follow. Writing through w is the same as writing through the set, which holds a
    // reference to that writer.
    for (uint32_t slot : trackSlots) w.Bytes(Uid(slot), 16);
    if (descriptorSlot != 0) set.UID(0x4701, Uid(descriptorSlot));
    set.End();
}

// Writes the first two sets of a track's chain, track to sequence to component. The sequence
// already refers to slots.component, so the caller must write a component set under that slot, as
// PutTimecodeTrack and PutEssenceTrack do.
void Encode::PutTrackAndSequence(ByteWriter& w, TrackSlots slots, uint32_t trackID,
                                 uint32_t trackNumber, const UL& dataDefinition) const {
    LocalSet track(w, SetKey(SetKind::Track));
    track.UID(0x3c0a, Uid(slots.track));
    track.U32(0x4801, trackID);
    track.U32(0x4804, trackNumber);
    track.Rational(0x4b01, m_mxfEditRateNumerator, m_mxfEditRateDenominator);
    track.U64(0x4b02, 0);
    track.UID(0x4803, Uid(slots.sequence));
    // The track must be closed before the sequence opens, because End measures up to the writer's
    // current position and would otherwise count the sequence as part of the track.
    track.End();

    LocalSet sequence(w, SetKey(SetKind::Sequence));
    sequence.UID(0x3c0a, Uid(slots.sequence));
    sequence.Label(0x0201, dataDefinition);
    sequence.U64(0x0202, mp_comp->GetDuration());
    const uint8_t* components[] = {Uid(slots.component)};
    sequence.UIDBatch(0x1001, components);
    sequence.End();
}

void Encode::PutTimecodeTrack(ByteWriter& w, TrackSlots slots) const {
    PutTrackAndSequence(w, slots, kTimecodeTrackID, 0, kTimecodeDataDefinition);
    LocalSet timecode(w, SetKey(SetKind::TimecodeComponent));
    timecode.UID(0x3c0a, Uid(slots.component));
    timecode.Label(0x0201, kTimecodeDataDefinition);
    // The component repeats the duration that PutTrackAndSequence gave the sequence. It is the
    // sequence's single component, so the two lengths must agree.
    timecode.U64(0x0202, mp_comp->GetDuration());
    timecode.U16(0x1502, m_roundedFrameRate);
    timecode.U64(0x1501, m_startFrameCount);
    timecode.U8(0x1503, m_dropFrame);
    timecode.End();
}

// A nonzero sourceTrackID makes the clip point at that track of the source package, as the
// material package needs. Zero ends the chain, which is how the source package's own tracks are
// written.
void Encode::PutEssenceTrack(ByteWriter& w, TrackSlots slots, uint32_t trackID,
                             uint32_t trackNumber, const UL& dataDefinition,
                             uint32_t sourceTrackID) const {
    PutTrackAndSequence(w, slots, trackID, trackNumber, dataDefinition);
    LocalSet clip(w, SetKey(SetKind::SourceClip));
    clip.UID(0x3c0a, Uid(slots.component));
    clip.Label(0x0201, dataDefinition);
    clip.U64(0x1201, 0);
    clip.U64(0x0202, mp_comp->GetDuration());
    if (sourceTrackID != 0) {
        clip.UMID(0x1101, m_umidPrefix, Uid(kSlotSourcePackage));
    } else {
        clip.Item(0x1101, 32).Zeros(32);  // the end of the chain: the essence itself
    }
    clip.U32(0x1102, sourceTrackID);
    clip.End();
}

// Lists the track slots in the order in which PutMaterialPackageTracks writes the sets, and must
// change along with it. The caller's array needs room for two entries plus one per channel: 8
// channels give 10, while the AES3 wrapping gives 3 whatever the channel count.
uint32_t Encode::MaterialTrackSlots(uint32_t* out) const {
    uint32_t n = 0;
    out[n++] = kSlotMaterialTimecodeTrack;
    out[n++] = kSlotMaterialPictureTrack;
    if (IsAES3Wrapping()) {
        out[n++] = kSlotMaterialSoundTrack;
    } else {
        for (uint32_t i = 0; i < m_channelCount; ++i) out[n++] = kSlotMaterialChannelTrack + i;
    }
    return n;
}

// The source package's counterpart of MaterialTrackSlots, with the same need for room; its order
// follows PutSourcePackageTracks.
uint32_t Encode::SourceTrackSlots(uint32_t* out) const {
    uint32_t n = 0;
    out[n++] = kSlotSourceTimecodeTrack;
    out[n++] = kSlotSourcePictureTrack;
    if (IsAES3Wrapping()) {
        out[n++] = kSlotSourceSoundTrack;
    } else {
        for (uint32_t i = 0; i < m_channelCount; ++i) out[n++] = kSlotSourceChannelTrack + i;
    }
    return n;
}

// BuildSoundDescriptor writes its sets under these same slots, one for the AES3 wrapping and
// otherwise one per channel. The multiple descriptor would refer to absent sets if the two
// differed.
uint32_t Encode::SoundDescriptorSlots(uint32_t* out) const {
    if (IsAES3Wrapping()) {
        out[0] = kSlotSoundDescriptor;
        return 1;
    }
    for (uint32_t i = 0; i < m_channelCount; ++i) out[i] = kSlotChannelSoundDescriptor + i;
    return m_channelCount;
}

void Encode::PutMaterialPackageTracks(ByteWriter& w) const {
    // A single track keeps its track, sequence and component UIDs in three adjacent slots, so the
    // slot constants must leave two free places after each such base.
    PutTimecodeTrack(w, {kSlotMaterialTimecodeTrack, kSlotMaterialTimecodeTrack + 1,
                         kSlotMaterialTimecodeTrack + 2});
    // The track number is 0 in the material package, as its tracks hold no essence of their own.
    // The last argument is the source package's track of the same ID.
    PutEssenceTrack(
        w,
        {kSlotMaterialPictureTrack, kSlotMaterialPictureTrack + 1, kSlotMaterialPictureTrack + 2},
        kPictureTrackID, 0, kPictureDataDefinition, kPictureTrackID);
    if (IsAES3Wrapping()) {
        PutEssenceTrack(
            w, {kSlotMaterialSoundTrack, kSlotMaterialSoundTrack + 1, kSlotMaterialSoundTrack + 2},
            kFirstSoundTrackID, 0, kSoundDataDefinition, kFirstSoundTrackID);
        return;
    }
    // The channels use three separate runs of slots, indexed by i. With adjacent slots as above,
    // channel 0's sequence would share the UID of channel 1's track.
    for (uint32_t i = 0; i < m_channelCount; ++i) {
        PutEssenceTrack(w,
                        {kSlotMaterialChannelTrack + i, kSlotMaterialChannelSequence + i,
                         kSlotMaterialChannelClip + i},
                        kFirstSoundTrackID + i, 0, kSoundDataDefinition, kFirstSoundTrackID + i);
    }
}

void Encode::PutSourcePackageTracks(ByteWriter& w) const {
    PutTimecodeTrack(
        w, {kSlotSourceTimecodeTrack, kSlotSourceTimecodeTrack + 1, kSlotSourceTimecodeTrack + 2});
    // Here the track number is a real one, since it links the track to its essence elements, and
    // the source track ID of 0 ends the reference chain.
    PutEssenceTrack(
        w, {kSlotSourcePictureTrack, kSlotSourcePictureTrack + 1, kSlotSourcePictureTrack + 2},
        kPictureTrackID, m_pictureTrackNumber, kPictureDataDefinition, 0);
    if (IsAES3Wrapping()) {
        PutEssenceTrack(
            w, {kSlotSourceSoundTrack, kSlotSourceSoundTrack + 1, kSlotSourceSoundTrack + 2},
            kFirstSoundTrackID, kAES3SoundTrackNumber, kSoundDataDefinition, 0);
        return;
    }
    for (uint32_t i = 0; i < m_channelCount; ++i) {
        PutEssenceTrack(w,
                        {kSlotSourceChannelTrack + i, kSlotSourceChannelSequence + i,
                         kSlotSourceChannelClip + i},
                        kFirstSoundTrackID + i, ChannelTrackNumber(m_channelCount, i),
                        kSoundDataDefinition, 0);
    }
}

// The package and its tracks go out in a single AppendHeader call, unlike the source package,
// whose descriptors come in between.
void Encode::BuildMaterialPackage() {
    AppendHeader("Material Package Set Failure", [&](ByteWriter& w) {
        // Two entries for timecode and picture and the rest for sound, so m_channelCount must not
        // exceed kMaxAudioChannels.
        uint32_t tracks[kMaxAudioChannels + 2];
        const uint32_t n = MaterialTrackSlots(tracks);
        PutPackage(w, SetKind::MaterialPackage, kSlotMaterialPackage, kSlotMaterialPackageUMID,
                   std::span(tracks, n), 0);
        PutMaterialPackageTracks(w);
    });
}

void Encode::BuildSourcePackage() {
    AppendHeader("File Package Set Failure", [&](ByteWriter& w) {
        uint32_t tracks[kMaxAudioChannels + 2];
        const uint32_t n = SourceTrackSlots(tracks);
        // One slot serves as both instance UID and UMID here. Other sets build the package's UMID
        // from that slot, so it cannot be changed in this call alone.
        PutPackage(w, SetKind::SourcePackage, kSlotSourcePackage, kSlotSourcePackage,
                   std::span(tracks, n), kSlotMultipleDescriptor);
    });
}

void Encode::PutMultipleDescriptor(ByteWriter& w,
                                   std::span<const uint32_t> subDescriptorSlots) const {
    LocalSet set(w, SetKey(SetKind::MultipleDescriptor));
    set.UID(0x3c0a, Uid(kSlotMultipleDescriptor));
    set.Rational(0x3001, m_mxfEditRateNumerator, m_mxfEditRateDenominator);
    set.Label(0x3004, m_multipleDescriptorLabel);
    set.Batch(0x3f01, uint32_t(subDescriptorSlots.size()), 16);
    for (uint32_t slot : subDescriptorSlots) w.Bytes(Uid(slot), 16);
    set.End();
}

void Encode::BuildMultipleDescriptor() {
    AppendHeader("Multi Descriptor Set Failure", [&](ByteWriter& w) {
        uint32_t slots[kMaxAudioChannels + 1];
        slots[0] = kSlotPictureDescriptor;
        // The picture descriptor comes first and the sound descriptors follow from index 1: 4
        // separate channels give n = 5, the AES3 wrapping gives 2.
        const uint32_t n = 1 + SoundDescriptorSlots(slots + 1);
        PutMultipleDescriptor(w, std::span(slots, n));
    });
}

// Leaves the set open, so a caller can add items of its own before it calls End. The caller also
// chooses the set's key.
void Encode::PutPictureDescriptorItems(LocalSet& set, const PictureDescriptorValues& v) const {
    set.UID(0x3c0a, Uid(kSlotPictureDescriptor));
    set.U32(0x3006, kPictureTrackID);
    set.Rational(0x3001, m_mxfEditRateNumerator, m_mxfEditRateDenominator);
    set.Label(0x3004, v.essenceContainer);
    set.U8(0x3215, v.signalStandard);
    set.U8(0x320c, v.frameLayout);
    set.U32(0x3203, m_storedWidth);
    set.U32(0x3202, m_storedHeight);
    set.U32(0x3216, 0);  // StoredF2Offset
    set.U32(0x3205, m_sampledWidth);
    set.U32(0x3204, m_sampledHeight);
    set.U32(0x3206, m_sampledXOffset);
    set.U32(0x3207, m_sampledYOffset);
    set.U32(0x3208, m_displayHeight);
    set.U32(0x3209, m_displayWidth);
    set.U32(0x320a, m_displayXOffset);
    set.U32(0x320b, m_displayYOffset);
    set.U32(0x3217, 0);  // DisplayF2Offset
    set.Rational(0x320e, uint8_t(mp_comp->GetAspectRatioNumerator()),
                 uint8_t(mp_comp->GetAspectRatioDenominator()));
    // Two 4-byte line numbers must follow to fill the batch, one for each entry of m_videoLineMap.
    ByteWriter& w = set.Batch(0x320d, 2, 4);
    w.U32(m_videoLineMap[0]);
    w.U32(m_videoLineMap[1]);
    set.Label(0x3210, m_transferCharacteristic);
    set.U32(0x3211, 0);  // ImageAlignmentOffset
    set.U32(0x3213, 0);  // ImageStartOffset
    set.U32(0x3214, 0);  // ImageEndOffset
    set.U8(0x3212, 1);   // FieldDominance
    set.Label(0x3201, m_pictureEssenceCoding);
    set.U32(0x3301, 8);  // ComponentDepth
    set.U32(0x3302, v.horizontalSubsampling);
    set.U32(0x3308, v.verticalSubsampling);
    set.U8(0x3303, v.colorSiting);
    set.U8(0x330b, 0);   // ReversedByteOrder
    set.U16(0x3307, 0);  // PaddingBits
    // The usual 8-bit video range, in step with the ComponentDepth of 8: luma black at 16 and
    // white at 235, and 225 chroma levels from 16 to 240.
    set.U32(0x3304, 16);
    set.U32(0x3305, 235);
    set.U32(0x3306, 225);
}

void Encode::BuildCDCIDescriptor() {
    AppendHeader("Picture Essence Descriptor Set Failure", [&](ByteWriter& w) {
        // Fields not set below, among them the set kind, signal standard, frame layout and colour
        // siting, keep the defaults of PictureDescriptorValues.
        PictureDescriptorValues values;
        values.essenceContainer = m_essenceContainerLabel;
        values.horizontalSubsampling = m_chromaSubsampling.horizontal;
        values.verticalSubsampling = m_chromaSubsampling.vertical;
        LocalSet set(w, SetKey(values.kind));
        PutPictureDescriptorItems(set, values);
        set.End();
    });
}

void Encode::BuildSoundDescriptor() {
    AppendHeader("Sound Essence Descriptor Set Failure", [&](ByteWriter& w) {
        // The items both kinds of sound descriptor share. The track ID must be the one
        // PutSourcePackageTracks gives the same sound track, since it ties the descriptor to that
        // track.
        const auto common = [&](LocalSet& set, uint32_t uidSlot, uint32_t trackID,
                                const UL& container, uint32_t channels) {
            set.UID(0x3c0a, Uid(uidSlot));
            set.U32(0x3006, trackID);
            set.Rational(0x3001, m_mxfEditRateNumerator, m_mxfEditRateDenominator);
            set.Label(0x3004, container);
            set.Rational(0x3d03, kAudioSamplingRate, 1);
            set.U8(0x3d02, 1);  // Locked
            set.U8(0x3d04, 0);  // AudioRefLevel
            set.U32(0x3d07, channels);
            set.U32(0x3d01, m_quantizationBits);
        };
        // The AES3 wrapping takes the generic descriptor, one for all channels together and with
        // the picture's container label. The AES3 descriptor kind belongs to the other case, with
        // one set per channel and a channel count of 1.
        if (IsAES3Wrapping()) {
            LocalSet set(w, SetKey(SetKind::GenericSoundDescriptor));
            common(set, kSlotSoundDescriptor, kFirstSoundTrackID, m_essenceContainerLabel,
                   m_channelCount);
            set.End();
            return;
        }
        for (uint32_t i = 0; i < m_channelCount; ++i) {
            LocalSet set(w, SetKey(SetKind::AES3Descriptor));
            common(set, kSlotChannelSoundDescriptor + i, kFirstSoundTrackID + i,
                   kAES3FrameWrappedLabel, 1);
            // Both values are for one channel: 24 bits give 3 bytes a sample and 24 * 48000 / 8 =
            // 144000 bytes a second, 16 bits give 2 and 96000.
            set.U16(0x3d0a, uint16_t(m_quantizationBits / 8));             // BlockAlign
            set.U32(0x3d09, m_quantizationBits * kAudioSamplingRate / 8);  // AvgBps
            set.Batch(0x3d10, 1, 1).U8(1);                  // ChannelStatusMode: minimum
            ByteWriter& status = set.Batch(0x3d11, 1, 24);  // FixedChannelStatusData
            // This byte and the 23 zeros after it make up the 24-byte item stated by the batch.
            status.U8(0x85);
            status.Zeros(23);
            set.End();
        }
    });
}

void Encode::BuildSourcePackageTracks() {
    AppendHeader("File Set Failure", [&](ByteWriter& w) { PutSourcePackageTracks(w); });
    // The fill comes after the tracks because they are the last sets of the header metadata; the
    // sets before them follow one another without fill.
    FillHeaderToKAG("File Set Failure");
}

bool Encode::WriteIndexTableSegment(Buffer*) {
    // Without delta entries, PutIndexTableSegment leaves out the slice count and both arrays, and
    // the segment states just the constant size. The buffer argument is not used.
    WriteConstantIndexSegment({});
    return true;
}

// Describes essence whose edit units have one size, so a position follows by multiplication: with
// units of 250000 bytes, unit 10 starts at 2500000. Start position and duration keep their default
// of 0, and no index entries are given.
void Encode::WriteConstantIndexSegment(std::span<const DeltaEntry> deltaEntries) {
    AppendHeader("Index Table Set Failure", [&](ByteWriter& w) {
        IndexTableSegment segment;
        segment.instanceUID = Uid(kSlotIndexTableSegment);
        segment.editRateNumerator = m_mxfEditRateNumerator;
        segment.editRateDenominator = m_mxfEditRateDenominator;
        segment.editUnitByteCount = m_contentPackageSize;
        segment.deltaEntries = deltaEntries;
        PutIndexTableSegment(w, segment);
    });
    FillHeaderToKAG("Index Table Set Failure");
}

}  // namespace NvGenericXDCAM_MXF
