/*
 * Turns a sequence track into reference movie tracks. The range is walked segment by segment: each
 * step finds the file mob at the current time, adds its media or a filler to the current movie
 * track, and notes a pending edit with its place in media and movie time. Once the media of the
 * tracks is closed, the edits are inserted and tracks that stayed empty are removed. Sound may
 * spread over several movie tracks, one per sample format, which share one running movie time. A
 * caller function repeats this per channel of a track, and a separate function adds a finished
 * audio mix-down as a track of its own.
 */
#include "ImportExport/QTExport/QTRefTrackWriters.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/Assert.h"
#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "core/ProgressUTF16.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/ATrack.h"
#include "engine/DIDDescriptor.h"
#include "engine/ExactEditRate.h"
#include "engine/MSMLocator.h"
#include "engine/ReferenceTrackQueries.h"
#include "engine/VideoVitals.h"

#include "ImportExport/QTExport/QTMediaReferences.h"
#include "ImportExport/QTExport/QTRefPaths.h"
#include "base/ErrorBoundary.h"

using QTWrapper::IQTExportManager;
using QTWrapper::kQTSoundMediaType;
using QTWrapper::kQTVideoMediaType;

namespace {

// Rates are 16.16 fixed point, so 0x10000 plays media at its own speed and 0x20000 would halve its
// length in the movie.
constexpr int32_t kRate1 = 0x10000;
constexpr int16_t kSoundVolume = 0x100;
constexpr size_t kProgressUnits = 256;
constexpr int32_t kDVFillerQuality = 16;

[[noreturn]] void RaiseInvalid(const char* method, const char* name, int64_t value) {
    RaiseReferenceInvalidValue(method, name, value);
}

// Times are summed in 64 bits and pass through here where a 32-bit value is needed, so an overflow
// raises an error and does not wrap.
int32_t Narrow(int64_t value, const char* name) {
    if (value < INT32_MIN || value > INT32_MAX) RaiseInvalid("WriteTrackToMovie", name, value);
    return static_cast<int32_t>(value);
}

// value x numerator / denominator rounded to the nearest, in 64 bits.
int64_t MulDiv64(int64_t value, int64_t numerator, int64_t denominator) {
    if (denominator == 0) RaiseInvalid("WriteTrackToMovie", "denominator", 0);
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const __int128 product = static_cast<__int128>(value) * numerator;
    const __int128 half = denominator / 2;
    // Half the denominator is added with the sign of the product, so halves round away from zero:
    // 7 / 2 gives 4 and -7 / 2 gives -4.
    const __int128 q = (product + (product >= 0 ? half : -half)) / denominator;
    if (q < INT64_MIN || q > INT64_MAX) RaiseInvalid("WriteTrackToMovie", "time", 0);
    return static_cast<int64_t>(q);
}

void Check(int32_t result, const char* code) {
    if (result != 0) +XError(code);
}

// An edit waiting to be inserted. mediaStart and mediaDuration count in the media's time scale,
// trackStart and movieDuration in the movie's; for sound the two scales usually differ.
struct PendingEdit {
    int64_t mediaStart = 0;
    int64_t trackStart = 0;
    int64_t mediaDuration = 0;
    int64_t movieDuration = 0;
    int32_t rate = kRate1;
    int32_t trackID = 0;
};

// What one segment added to the media of the current track.
struct SegmentMedia {
    bool written = false;
    // addedTime is how far the media grew, offset where the segment begins within that growth, and
    // mediaDuration how much of it is played.
    int64_t addedTime = 0;
    int64_t offset = 0;
    int64_t mediaDuration = 0;
    int32_t rate = kRate1;
    bool partial = false;  // a frame-by-frame write that stopped early
};

// Set only when the search found no file mob for a video segment and the filler took its place. A
// filler put in later because media is offline leaves this at kNone.
enum class FillerKind { kNone, kLocal, kNetwork };

NUXPtr<IQTExportManager> NewReference(IQTExportManager& manager) {
    return NUXPtr<IQTExportManager>(&manager);
}

// A file of the movie's folder.
std::unique_ptr<AFileLocator> FileInFolder(ADirLocator* folder, const std::string& name) {
    std::u16string path = folder != nullptr ? folder->GetFullPath() : std::u16string();
    // The name is appended straight to the folder's path without a separator, and its chars are
    // widened one by one, which is correct for ASCII names only.
    path.append(name.begin(), name.end());
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    file->SetPathUTF16(path.c_str());
    return file;
}

std::string FileNameOf(const AFileLocator& file) {
    const std::u16string& path = file.GetFullPath();
    const size_t slash = path.find_last_of(u"\\/");
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    std::string out;
    for (const char16_t c : name) {
        // Names outside ASCII raise an error, because the result is later widened char by char
        // into a UTF-16 path.
        if (c > 0x7F) RaiseInvalid("WriteTrackToMovie", "fileName", c);
        out.push_back(static_cast<char>(c));
    }
    if (out.size() > 256) RaiseInvalid("WriteTrackToMovie", "fileName", int64_t(out.size()));
    return out;
}

}  // namespace

void WriteTrackToMovie(INUXComponentFactory* factory, NUXPtr<IQTExportManager> manager,
                       AComponent* component, const PrecomputeChooser* chooser, int32_t inPoint,
                       int32_t outPoint, int32_t timeScale, int32_t, bool renderEffects, bool,
                       AComposition* fillerMob, int16_t width, int16_t height,
                       bool checkMediaOnline, bool networkReferences, bool allowShareCreation,
                       int16_t trackNumber, int16_t trackTotal, uint8_t* effectsRendered, int16_t,
                       ADirLocator* movieFolder, int16_t channel, VolumeGroupForFn volumeGroupFor,
                       int16_t aspect, std::set<std::string>* stopIfs) {
    NUXPtr<IQTExportManager> held = std::move(manager);
    char format[128];
    std::snprintf(format, sizeof format, stx_func("Exporting track %ld of %ld..."),
                  static_cast<long>(trackNumber + 1), static_cast<long>(trackTotal));
    char16_t text[kProgressUnits] = {};
    // Widens the text and stops one unit short of the array, so the zero from the initializer
    // always ends it.
    for (size_t i = 0; i < kProgressUnits - 1 && format[i] != 0; ++i)
        text[i] = static_cast<unsigned char>(format[i]);
    FTL_ASSERT(held.Get() != NULL);
    FTL_ASSERT(component != NULL);
    if (!held || component == nullptr) throw NUX_E_NULLOBJECT;
    IQTExportManager& m = *held;

    uint32_t mediaType = 0;
    if (component->GetType() == kTrackKindVideo) {
        mediaType = kQTVideoMediaType;
    } else if (component->GetType() == kTrackKindAudio) {
        // A component that is neither video nor audio is skipped without an error and adds nothing
        // to the movie.
        mediaType = kQTSoundMediaType;
    } else {
        return;
    }
    const bool video = mediaType == kQTVideoMediaType;
    if (timeScale <= 0) RaiseInvalid("WriteTrackToMovie", "timeScale", timeScale);
    // The movie time of one target frame, for example 100 for a time scale of 2500 at 25 fps. A
    // zero or failed (-1) result must stop here, since gaps and fillers are measured with it.
    const int32_t frameDuration = TargetUnitsToMovieTime(timeScale);
    if (frameDuration <= 0) RaiseInvalid("WriteTrackToMovie", "frameDuration", frameDuration);
    const AMediaPrefs* prefs = GetEngineMediaPrefs();
    // Video media uses the movie's own scale. Sound media counts in samples, so its scale is the
    // audio rate of the project preferences.
    const int32_t mediaScale = video ? timeScale : prefs->GetAudioRate();
    if (mediaScale <= 0) RaiseInvalid("WriteTrackToMovie", "mediaTimeScale", mediaScale);

    std::vector<ReferenceTrackRecord> records;
    std::vector<PendingEdit> edits;
    // Adds a movie track with its media, opens the media for editing and returns its index in
    // records. An index is used because the vector may move its elements when a later sound format
    // adds a track.
    auto newTrack = [&] {
        int32_t track = 0;
        Check(video ? m.NewMovieTrack(int32_t(width) << 16, int32_t(height) << 16, 0, &track)
                    : m.NewMovieTrack(0, 0, kSoundVolume, &track),
              "NEW_MOVIE_TRACK_FAILED");
        Check(m.NewTrackMedia(track, mediaType, mediaScale), "NEW_TRACK_MEDIA_FAILED");
        records.push_back(ReferenceTrackRecord{track, 0, 0, false});
        if (video) {
            Check(m.SetTrackLoadSettings(track, 0, 0, 0, 0x100), "SET_TRACK_LOAD_SETTINGS_FAILED");
        }
        Check(m.BeginMediaEdits(track), "BEGIN_MEDIA_EDITS_FAILED");
        return records.size() - 1;
    };
    size_t current = newTrack();

    // Progress treats the tracks as equally long: with a span of 100 frames, frame 50 of the
    // second of three tracks shows 150 of 300.
    const int64_t span = int64_t(outPoint) - inPoint;
    int64_t movieTime = 0;
    for (int32_t cur = inPoint; cur < outPoint;) {
        // A cancel at the progress bar stops the export; the caller deletes the movie.
        if (DisplayThermUTF16(text,
                              Narrow(span * trackNumber + (int64_t(cur) - inPoint), "progress"),
                              Narrow(span * trackTotal, "progressTotal"), true)) {
            +XError("BASE_USER_ABORT");
        }
        // Goes in as the rest of the range, and the search may change it through the pointer to
        // the length of the segment found.
        int32_t length = outPoint - cur;
        int32_t position = 0, fileLength = 0, renderLength = 0;
        _TrackLabel_t label{};
        AComposition* fileMob = FindFileMobAtTime(
            component, chooser, cur, &length, &position, &fileLength, &label,
            renderEffects ? 1 : 0, effectsRendered, 1, &renderLength, 0, 0, nullptr, channel,
            volumeGroupFor, stopIfs);
        FTL_ASSERT(length != -1);
        FTL_ASSERT(length != QTCOMPEXPORT_LENGTH_SANITY_CHECK);
        // cur advances by length, so a value below 1 would keep the loop from ending. Unusable
        // lengths are taken as one frame.
        if (length == -1 || length == QTCOMPEXPORT_LENGTH_SANITY_CHECK || length < 1) length = 1;

        FillerKind filler = FillerKind::kNone;
        // Replaces the segment's source by the filler for the segment's full length. The lambdas
        // below capture fileMob, position, fileLength and label by reference, so they write the
        // filler once this has run. Without a filler mob fileMob becomes null and the segment ends
        // up as a gap.
        auto useFiller = [&] {
            if (fillerMob == nullptr) {
                fileMob = nullptr;
                return;
            }
            fileMob = fillerMob;
            position = 0;
            fileLength = length;
            label = kQTRefFillerLabel;
        };
        // Only video gaps are filled. A sound segment without a file mob writes nothing and just
        // moves the movie time on.
        if (fileMob == nullptr && video && fillerMob != nullptr) {
            useFiller();
            filler = networkReferences ? FillerKind::kNetwork : FillerKind::kLocal;
        }

        SegmentMedia media;
        if (video && fileMob != nullptr) {
            auto* did = dynamic_cast<DIDDescriptor*>(fileMob->GetMediaDesc());
            videoVitals_t vitals;
            if (did != nullptr) {
                vitals = did->GetVideoVitals();
            } else {
                vitals.compressionId = prefs->GetCompressionId();
                vitals.videoFormat = prefs->GetVideoFormat();
            }
            const bool frameWise = did != nullptr && did->IsFrameWise();
            // Asked after a missing source was replaced, so for such a segment it tells whether
            // the filler's media is online.
            const bool online = MSMIsMediaOnline(fileMob->GetMobID());
            auto write = [&](int32_t at, int32_t count, AFileLocator* locator, int32_t* added,
                             int32_t* offset, int32_t* duration) {
                int32_t rate = kRate1;
                return WriteVideoFileMobToMedia(factory, NewReference(m), fileMob, label,
                                                records[current].trackID, at, count, timeScale,
                                                added, &rate, networkReferences,
                                                allowShareCreation, &vitals, offset, duration,
                                                aspect, locator);
            };
            auto writeWhole = [&] {
                int32_t added = 0, offset = 0, duration = 0;
                if (!write(position, fileLength, nullptr, &added, &offset, &duration)) return;
                media = SegmentMedia{true, added, offset, duration, kRate1, false};
            };
            // Writes one frame per call and joins the results into a single edit, starting at the
            // offset of the first frame. The first failure ends the loop: if frame 4 of 10
            // (counted from 0) fails, four frames are kept and the segment is marked partial. If
            // frame 0 fails, nothing is written.
            auto writeFrames = [&] {
                // useFiller leaves fileMob null when there is no filler mob.
                if (fileMob == nullptr) return;
                for (int32_t i = 0; i < fileLength; ++i) {
                    int32_t added = 0, offset = 0, duration = 0;
                    if (!write(position + i, 1, nullptr, &added, &offset, &duration)) {
                        media.partial = media.written;
                        break;
                    }
                    if (!media.written) media.offset = offset;
                    media.written = true;
                    media.addedTime += added;
                    media.mediaDuration += duration;
                }
            };
            // The media written as a file beside the movie: frames of one
            // target frame each.
            auto besideTheMovie = [&](bool made) {
                if (made) {
                    // The length is computed and not taken from the writer: 12 frames of 100 units
                    // add 1200 units, played from offset 0.
                    media = SegmentMedia{true, int64_t(fileLength) * frameDuration, 0,
                                         int64_t(fileLength) * frameDuration, kRate1, false};
                }
            };
            auto copyFiller = [&] {
                AMediaDesc* mediaDesc = fileMob->GetMediaDesc();
                FTL_ASSERT(mediaDesc != NULL);
                if (mediaDesc == nullptr) return;
                std::unique_ptr<AFileLocator> resolved;
                auto* fileLocator = dynamic_cast<AFileLocator*>(mediaDesc->GetLocator());
                if (fileLocator == nullptr) {
                    auto* msm = dynamic_cast<MSMLocator*>(mediaDesc->GetLocator());
                    FTL_ASSERT(msm != NULL);
                    if (msm == nullptr) return;
                    resolved.reset(AFileLocator::New());
                    if (!AMediaStreamManager::ResolveMediaID(msm->GetMediaID(), resolved.get()))
                        return;
                    fileLocator = resolved.get();
                }
                // The movie refers to this copy in its own folder, so the reference does not
                // depend on where the filler's media is stored.
                const std::unique_ptr<AFileLocator> copy =
                    FileInFolder(movieFolder, "Filler_" + FileNameOf(*fileLocator));
                std::error_code error;
                // The error_code overload reports a failed copy without throwing. The segment then
                // stays a gap and the export goes on.
                std::filesystem::copy_file(fileLocator->GetPosixPath(), copy->GetPosixPath(),
                                           std::filesystem::copy_options::overwrite_existing,
                                           error);
                FTL_ASSERT(copy->Exists());
                if (error || !copy->Exists()) return;
                int32_t added = 0, offset = 0, duration = 0;
                besideTheMovie(write(position, fileLength, copy.get(), &added, &offset, &duration));
            };
            auto dvFiller = [&] {
                const bool pal = vitals.videoFormat == kVideoFormat_PAL;
                char name[96];
                std::snprintf(name, sizeof name, "Filler_%s_%ldx%ld.dv", pal ? "PAL" : "NTSC",
                              static_cast<long>(width), static_cast<long>(height));
                const std::unique_ptr<AFileLocator> file = FileInFolder(movieFolder, name);
                // The file must exist before its path is asked for, because
                // MakeNetworkReferencePathA returns false for a missing file.
                if (!file->Exists()) file->CreateFile(0);
                char16_t path[kRefPathUnits] = {};
                // Sharing is not allowed here, whatever allowShareCreation says: with network
                // references and an unshared drive this raises "MEDIA_DRIVE_NOT_SHARED".
                if (!MakeNetworkReferencePathA(file.get(), networkReferences, false, path)) return;
                const NUXPtr<INUXString> pathText = NewPathString(factory, path);
                besideTheMovie(m.CreateDVFillerFile(records[current].trackID, pal, fileLength,
                                                    width, height, kDVFillerQuality,
                                                    pathText.Get()) == 0);
            };

            // With the online check, offline media gives way to the filler, and frame-wise media
            // or a local filler is written frame by frame; other online media goes in as one
            // piece.
            if (checkMediaOnline) {
                if (frameWise || filler == FillerKind::kLocal) {
                    if (!online) useFiller();
                    writeFrames();
                } else if (online) {
                    writeWhole();
                } else {
                    useFiller();
                    writeFrames();
                }
            } else if (filler != FillerKind::kNetwork && online) {
                // Without the online check, a network filler is copied beside the movie if its
                // media is online, and anything offline is replaced by a generated DV file.
                writeWhole();
            } else if (online) {
                copyFiller();
            } else {
                dvFiller();
            }
        } else if (!video && fileMob != nullptr) {
            // Starts from the current track's format, so a mob without an audio description stays
            // on the current track.
            uint32_t fourChar = records[current].sampleFourChar;
            bool littleEndian = records[current].littleEndian;
            if (auto* sound = dynamic_cast<AudioMediaDesc*>(fileMob->GetMediaDesc())) {
                littleEndian = sound->IsLittleEndian(0);
                fourChar = GetAudioSampleFourChar(static_cast<int16_t>(sound->GetBitsPerSample()),
                                                  littleEndian);
            }
            // 'sowt' and 'twos' already imply the byte order. 'in24' does not, so little-endian
            // and big-endian 24-bit sound need separate tracks.
            auto sameFormat = [&](const ReferenceTrackRecord& r) {
                return r.sampleFourChar == fourChar &&
                       (fourChar != FourCC("in24") || r.littleEndian == littleEndian);
            };
            // A code of 0 means the track has no format yet and accepts this segment. Otherwise a
            // matching earlier track is reused before a new one is made: 16-bit, 24-bit and again
            // 16-bit sound of one byte order end up on two tracks, not three.
            if (records[current].sampleFourChar != 0 && !sameFormat(records[current])) {
                const auto found = std::find_if(records.begin(), records.end(), sameFormat);
                current = found != records.end() ? size_t(found - records.begin()) : newTrack();
            }
            int32_t samples = 0, rate = kRate1;
            if (WriteAudioFileMobToMedia(factory, NewReference(m), fileMob, component, label,
                                         &records[current], position, fileLength, mediaScale,
                                         &samples, &rate, networkReferences, allowShareCreation)) {
                media = SegmentMedia{true, samples, 0, samples, rate, false};
            }
        }

        // One target frame lasts frameDuration movie units, whatever kind the
        // segment is, so what follows a gap or a filler does not shift.
        const int64_t gap = int64_t(length) * frameDuration;
        int64_t movieDuration = gap;
        if (media.written) {
            if (media.rate <= 0) RaiseInvalid("WriteTrackToMovie", "rate", media.rate);
            // First converts from media to movie scale, then divides by the rate: 48000 samples at
            // a 48000 scale become 2500 units in a movie scale of 2500, or 1250 at rate 0x20000.
            movieDuration = MulDiv64(MulDiv64(media.mediaDuration, timeScale, mediaScale), kRate1,
                                     media.rate);
            ReferenceTrackRecord& record = records[current];
            // The edit must be noted before the total below grows, as it starts at the old end of
            // the media. With 5000 units present, an offset of 200 and 1000 added, the edit starts
            // at 5200 and the total becomes 6000.
            edits.push_back(PendingEdit{record.mediaDuration + media.offset, movieTime,
                                        media.mediaDuration, movieDuration, media.rate,
                                        record.trackID});
            record.mediaDuration =
                Narrow(int64_t(record.mediaDuration) + media.addedTime, "mediaDuration");
            // A segment that stopped early still takes its full length in the movie, so the next
            // one starts where it should.
            if (media.partial) movieDuration = std::max(movieDuration, gap);
        }
        // Advances for gaps too. Edits carry this absolute time, which keeps sound that changes
        // between tracks in step.
        movieTime += movieDuration;
        cur = Narrow(int64_t(cur) + length, "cur");
    }

    // Media editing is closed on all tracks, including those added for other sound formats, before
    // the first edit is inserted.
    for (const ReferenceTrackRecord& record : records)
        Check(m.EndMediaEdits(record.trackID), "END_MEDIA_EDITS_FAILED");
    for (const PendingEdit& edit : edits) {
        // Very short sound can round to nothing in the movie: 5 samples at 48000 are 0.26 units of
        // a 2500 scale, so the edit is left out.
        if (edit.movieDuration <= 0 || edit.mediaDuration <= 0) continue;
        Check(m.InsertMediaIntoTrack(edit.trackID, Narrow(edit.trackStart, "trackStart"),
                                     Narrow(edit.mediaStart, "mediaStart"),
                                     Narrow(edit.mediaDuration, "mediaDuration"), edit.rate),
              "INSERT_MEDIA_INTO_TRACK_FAILED");
    }
    // A track without media is taken out again; the tracks of the other
    // sample formats keep theirs.
    for (const ReferenceTrackRecord& record : records) {
        // The first track is created before it is known whether there is any media, so a range of
        // nothing but gaps leaves it with duration 0.
        int32_t duration = 0;
        Check(m.GetTrackDuration(record.trackID, &duration), "GET_TRACK_DURATION_FAILED");
        if (duration == 0) m.DisposeMovieTrack(record.trackID);
    }
}

// Calls WriteTrackToMovie once per channel of the track's format. Each call creates its own movie
// tracks and starts again at movie time 0, so the channels lie in parallel.
void WriteTrackChannelsToMovie(INUXComponentFactory* factory, NUXPtr<IQTExportManager> manager,
                               ATrackGroup* trackGroup, uint8_t bothEyes,
                               const PrecomputeChooser* chooser, int16_t trackIndex,
                               int32_t inPoint, int32_t outPoint, int32_t timeScale,
                               int32_t rateDivisor, bool renderEffects, bool mixdownAudio,
                               AComposition* fillerMob, int16_t width, int16_t height,
                               bool checkMediaOnline, bool networkReferences,
                               bool allowShareCreation, int16_t trackNumber, int16_t trackTotal,
                               uint8_t* effectsRendered, int16_t audioListEmpty,
                               ADirLocator* movieFolder, VolumeGroupForFn volumeGroupFor,
                               int16_t aspect, std::set<std::string>* stopIfs) {
    NUXPtr<IQTExportManager> held = std::move(manager);
    if (!held || trackGroup == nullptr) throw NUX_E_NULLOBJECT;
    const bool stereoscopic =
        dynamic_cast<AComposition*>(trackGroup) != nullptr &&
        CompIsAStereoscopicClip(dynamic_cast<AComposition*>(trackGroup));
    const int16_t channels =
        GetNumChannelsForTrackFormat(CMGetTrackFormat(trackGroup, trackIndex));
    const ATrack* track = trackGroup->GetTrack(trackIndex);
    if (track == nullptr) RaiseInvalid("WriteTrackChannelsToMovie", "trackIndex", trackIndex);
    AComponent* component = track->GetComponent();
    const ExactEditRate_t groupRate = trackGroup->GetExactEditRate();
    const ExactEditRate_t trackRate = component->GetExactEditRate();
    // The range arrives in the group's edit units, while the component is searched in its own, so
    // both ends are converted when the rates differ.
    if (!EqualExactEditRate(groupRate, trackRate)) {
        inPoint = ConvertEUs(inPoint, groupRate, trackRate);
        outPoint = ConvertEUs(outPoint, groupRate, trackRate);
    }
    for (int16_t channel = 0; channel < channels; ++channel) {
        // For a stereoscopic clip without bothEyes, only channel 1 of a video track is written.
        // Sound channels are not affected.
        if (component->GetType() == kTrackKindVideo && stereoscopic && bothEyes == 0 &&
            channel != 1) {
            continue;
        }
        // held is passed by value and the callee moves from its own copy, so it remains valid for
        // the next channel.
        WriteTrackToMovie(factory, held, component, chooser, inPoint, outPoint, timeScale,
                          rateDivisor, renderEffects, mixdownAudio, fillerMob, width, height,
                          checkMediaOnline, networkReferences, allowShareCreation, trackNumber,
                          trackTotal, effectsRendered, audioListEmpty, movieFolder, channel,
                          volumeGroupFor, aspect, stopIfs);
    }
}

void AddAudioMixdownTrack(INUXComponentFactory* factory, NUXPtr<IQTExportManager> manager,
                          AFileLocator* mixdownFile, AMediaDesc*, int32_t, int32_t, bool, bool,
                          int16_t, int16_t, int32_t audioRate) {
    NUXPtr<IQTExportManager> held = std::move(manager);
    const XError kept = QEL_GUARD([&] {
        FTL_ASSERT(held.Get() != NULL);
        FTL_ASSERT(mixdownFile != NULL);
        if (!held || mixdownFile == nullptr) throw NUX_E_NULLOBJECT;
        // An audioRate of 0 selects the rate of the project preferences.
        const int32_t rate = audioRate != 0 ? audioRate : GetEngineMediaPrefs()->GetAudioRate();
        char16_t path[kRefPathUnits] = {};
        mixdownFile->GetFullPathUTF16(path, kRefPathUnits);
        const NUXPtr<INUXString> pathText = NewPathString(factory, path);
        if (held->CreateRefTrackFromAudioMix(pathText.Get(), rate) != 0)
            +XError(stx_func("QTWCreateRefTrackFromAudioMix failed"));
    });
    // The manager reference is given up before a kept error is raised again, so it is released on
    // both paths.
    held = nullptr;
    if (!kept.IsEmpty()) xraisexerror(kept);
}
