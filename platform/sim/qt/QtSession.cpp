// The export manager's work: movie storages, tracks, descriptions, samples
// and the export from procedures.

#include "qt/QtSession.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <thread>

#include "core/FourCC.h"
#include "qelsim/Sim.h"

#include "qt/QtAtoms.h"
#include "qt/QtFrameEncoder.h"
#include "qt/QtRefMovie.h"
#include "sim/Kit.h"

namespace qelsim::qtsim {

using namespace QTWrapper;

// ---- the controls -----------------------------------------------------------

namespace {

constexpr QtExportComponent kMovieComponent{FourCC("MooV"), FourCC("appl"), FourCC("MooV"),
                                            kQTExportKeepsAspect, true};

// The settings shared by all sessions and threads; the functions below take the mutex for each
// access. The starting values are repeated in the reset below, and the two have to agree.
struct Controls {
    std::mutex mutex;
    QtWriterOptions options;
    std::vector<QtExportComponent> components{kMovieComponent};
    std::vector<uint32_t> pixelFormats{FourCC("NVZ1")};
};
Controls& controls() {
    // Made on first use, so that other static objects can use it while the program starts, and not
    // destroyed, so that it is still there while the program ends.
    static auto* c = new Controls;
    return *c;
}

const ResetRegistrar g_resetControls([] {
    std::lock_guard lock(controls().mutex);
    controls().options = {};
    controls().components = {kMovieComponent};
    controls().pixelFormats = {FourCC("NVZ1")};
});

// A depth and not a flag, so that a mark made inside another does not end the outer one when it
// goes. Each thread has its own.
thread_local int t_exportDepth = 0;

}  // namespace

// Returns a copy made under the lock, so the caller's options stay the same if they are set anew
// meanwhile.
QtWriterOptions CurrentWriterOptions() {
    std::lock_guard lock(controls().mutex);
    return controls().options;
}

QtExportComponent DefaultExportComponent() { return kMovieComponent; }

// Both codes have to match, and the first match wins. When there is none, out is left as it was.
bool FindExportComponent(uint32_t subType, uint32_t manufacturer, QtExportComponent& out) {
    std::lock_guard lock(controls().mutex);
    for (const QtExportComponent& c : controls().components) {
        if (c.subType == subType && c.manufacturer == manufacturer) {
            out = c;
            return true;
        }
    }
    return false;
}

bool PixelFormatAccepted(uint32_t pixelFormat) {
    std::lock_guard lock(controls().mutex);
    const auto& formats = controls().pixelFormats;
    return std::find(formats.begin(), formats.end(), pixelFormat) != formats.end();
}

// A mark has to be destroyed on the thread that made it, because both ends change that thread's
// own counter.
ExportThreadMark::ExportThreadMark() { ++t_exportDepth; }
ExportThreadMark::~ExportThreadMark() { --t_exportDepth; }

}  // namespace qelsim::qtsim

namespace qelsim {

bool InExportFromProcedures() { return qtsim::t_exportDepth > 0; }

void SetQtWriterOptions(const QtWriterOptions& options) {
    std::lock_guard lock(qtsim::controls().mutex);
    qtsim::controls().options = options;
}

// Added at the end, so a component with the same two codes as an earlier one is not the one
// FindExportComponent returns.
void AddQtExportComponent(const QtExportComponent& component) {
    std::lock_guard lock(qtsim::controls().mutex);
    qtsim::controls().components.push_back(component);
}

void SetQtPixelFormatAccepted(uint32_t pixelFormat, bool accepted) {
    std::lock_guard lock(qtsim::controls().mutex);
    auto& formats = qtsim::controls().pixelFormats;
    // Taken out in both cases and put back when accepted, so accepting a format twice does not
    // list it twice.
    formats.erase(std::remove(formats.begin(), formats.end(), pixelFormat), formats.end());
    if (accepted) formats.push_back(pixelFormat);
}

}  // namespace qelsim

namespace qelsim::qtsim {

namespace {

// Read when a storage is created or opened. Options set later apply to the next storage, not to
// the one already open.
MovieFile::Layout LayoutNow() {
    const QtWriterOptions options = CurrentWriterOptions();
    return MovieFile::Layout{options.freeBytesBeforeMdat, options.chunkOffsets64};
}

// Rounded a x b / c in 64 bits; c > 0.
int64_t Scale(int64_t a, int64_t b, int64_t c) {
    // The product of two 64-bit values may not fit 64 bits, so it is kept in 128. Adding c / 2
    // rounds to the nearest: 50 x 600 / 48000 is (30000 + 24000) / 48000 = 1.
    const __int128 product = __int128(a) * b;
    return int64_t((product + c / 2) / c);
}

// Wraps a payload in an atom of its own, ready to be put after the fixed part of a sample
// description.
std::vector<uint8_t> Extension(uint32_t type, const std::vector<uint8_t>& payload) {
    AtomWriter w;
    const size_t atom = w.Begin(type);
    w.Bytes(payload);
    w.End(atom);
    return std::move(w.Data());
}

std::vector<uint8_t> Be32Pair(uint32_t a, uint32_t b) {
    std::vector<uint8_t> bytes(8);
    PutU32(bytes.data(), a);
    PutU32(bytes.data() + 4, b);
    return bytes;
}

// Sound descriptions are of version 0: the rate is a 16.16 value.
constexpr int32_t kMaxSoundRate = 65535;

bool IsVideo(const Track& track) { return track.handler == kQTVideoMediaType; }
bool IsSound(const Track& track) { return track.handler == kQTSoundMediaType; }

}  // namespace

// Puts the session back to its starting state. The file is let go without a call to WriteMovie
// here, so this is not the way to finish a movie; EndStorage is.
void Session::Reset() {
    m_file.reset();
    m_aspectH = m_aspectV = 0;
    m_fieldOrder = -1;
    m_haveSource = false;
    m_haveDescription = false;
    m_tableOpen = false;
    m_table.clear();
    m_soundFormats.clear();
    m_component = DefaultExportComponent();
    m_exportCodec = 0;
    m_dataSources.clear();
    m_dataCallback = nullptr;
    m_progressCallback = nullptr;
}

// ---- storages ---------------------------------------------------------------

int32_t Session::EndStorage(bool write) {
    if (!m_file) return kQTInvalidMovie;
    // The movie atom is written when that is asked for and something has changed. The order of the
    // tests makes an unchanged movie count as written without touching its file.
    const bool written = !write || !m_file->Changed() || m_file->WriteMovie();
    // The storage is closed even when the write failed, so the error cannot be answered by trying
    // again on the same session.
    m_file.reset();
    // The aspect and the sound formats belong to the movie just closed. The next movie numbers its
    // own tracks, and a format left here could be taken for one of them. The field order is kept.
    m_aspectH = m_aspectV = 0;
    m_soundFormats.clear();
    return written ? kQTNoErr : kQTIOErr;
}

int32_t Session::CreateMovieStorage(const std::string& path) {
    if (path.empty()) return kQTParamErr;
    // A storage still open is written and closed first. This has to come before Create, which may
    // replace a file at the same path.
    if (m_file) EndStorage(true);
    m_file = MovieFile::Create(path, LayoutNow());
    return m_file ? kQTNoErr : kQTIOErr;
}

int32_t Session::OpenMovieStorage(const std::string& path) {
    if (path.empty()) return kQTParamErr;
    // The open movie gets its movie atom before anything is opened, so that opening the same path
    // again finds the changes made so far.
    if (m_file) EndStorage(true);
    int32_t result = kQTNoErr;
    m_file = MovieFile::Open(path, LayoutNow(), result);
    return result;
}

int32_t Session::CloseMovieStorage() { return EndStorage(true); }

// Writes the movie atom whether or not the movie is marked as changed, and leaves the storage open
// for more work.
int32_t Session::UpdateMovieInStorage() {
    if (!m_file) return kQTInvalidMovie;
    return m_file->WriteMovie() ? kQTNoErr : kQTIOErr;
}

int32_t Session::FinishReopenedMovie() { return m_file ? kQTNoErr : kQTInvalidMovie; }

// ---- tracks -----------------------------------------------------------------

Track* Session::FindTrack(int32_t trackId, int32_t& result) {
    // Sets result on every path, so callers can return it as it is when they get nullptr. The
    // pointer leads into the movie's vector of tracks: adding or removing a track makes it
    // invalid.
    if (!m_file) {
        result = kQTInvalidMovie;
        return nullptr;
    }
    Track* track = m_file->Content().Find(trackId);
    result = track ? kQTNoErr : kQTInvalidTrack;
    return track;
}

// Any value but 0 means top field first. Needs no open storage and applies to descriptions made
// from now on; those already made keep what they have.
int32_t Session::SetFieldOrder(int32_t fieldOneTopped) {
    m_fieldOrder = fieldOneTopped ? 1 : 0;
    return kQTNoErr;
}

// Adds a track that has no media yet. Its handler stays 0 until NewTrackMedia, and calls that work
// on media refuse it until then.
int32_t Session::NewMovieTrack(int32_t width, int32_t height, int16_t volume, int32_t* trackId) {
    if (!trackId) return kQTParamErr;
    *trackId = 0;
    if (!m_file) return kQTInvalidMovie;
    if (width < 0 || height < 0) return kQTParamErr;
    Movie& movie = m_file->Content();
    Track track;
    track.id = movie.NextTrackId();
    track.width = width;
    track.height = height;
    track.volume = volume;
    movie.tracks.push_back(std::move(track));
    m_file->MarkChanged();
    *trackId = movie.tracks.back().id;
    return kQTNoErr;
}

int32_t Session::NewTrackMedia(int32_t trackId, uint32_t mediaType, int32_t timeScale) {
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    // A track gets its media once; neither its kind nor its time scale can be changed by a second
    // call.
    if (track->handler != 0) return kQTInvalidMedia;
    // Timecode tracks are not made this way: AddTimecodeTrack builds them whole.
    if ((mediaType != kQTVideoMediaType && mediaType != kQTSoundMediaType) || timeScale <= 0) {
        return kQTParamErr;
    }
    if (mediaType == kQTSoundMediaType && timeScale > kMaxSoundRate) return kQTParamErr;
    track->handler = mediaType;
    track->timeScale = timeScale;
    m_file->MarkChanged();
    return kQTNoErr;
}

int32_t Session::SetMovieTimeScale(int32_t timeScale) {
    if (!m_file) return kQTInvalidMovie;
    if (timeScale <= 0) return kQTParamErr;
    Movie& movie = m_file->Content();
    // Edits already made keep their length in time.
    for (Track& track : movie.tracks) {
        // An edit of 1200 at a scale of 600 becomes 60000 at 30000, two seconds in both. The media
        // times stay as they are, because they count in the track's own scale. The old movie scale
        // is needed here, so it is replaced after the loop.
        for (Edit& edit : track.edits)
            edit.duration = Scale(edit.duration, timeScale, movie.timeScale);
    }
    movie.timeScale = timeScale;
    m_file->MarkChanged();
    return kQTNoErr;
}

// Gives the entry back unchanged when no aspect has been set or when it is not a video entry with
// a usable size.
std::vector<uint8_t> Session::WithAspect(const std::vector<uint8_t>& entry) const {
    int16_t width = 0, height = 0;
    if (m_aspectH <= 0 || !ReadVideoSize(entry, width, height) || width <= 0 || height <= 0) {
        return entry;
    }
    // The pixel aspect of the picture aspect over the raster.
    uint64_t h = uint64_t(m_aspectH) * uint64_t(height);
    uint64_t v = uint64_t(m_aspectV) * uint64_t(width);
    // For a 16:9 picture on a raster of 720 x 576, h is 16 x 576 = 9216 and v is 9 x 720 = 6480.
    // Divided by 144 they give a pixel aspect of 64:45.
    const uint64_t divisor = std::gcd(h, v);
    h /= divisor;
    v /= divisor;
    // An older 'pasp' is replaced and not added to, so the same entry can come through here again
    // after the aspect changes.
    return ReplaceExtension(entry, FourCC("pasp"),
                            Extension(FourCC("pasp"), Be32Pair(uint32_t(h), uint32_t(v))));
}

int32_t Session::SetAspectRatio(int16_t horizontal, int16_t vertical) {
    if (!m_file) return kQTInvalidMovie;
    if (horizontal <= 0 || vertical <= 0) return kQTParamErr;
    // For the pictures described so far and those described later.
    m_aspectH = horizontal;
    m_aspectV = vertical;
    for (Track& track : m_file->Content().tracks) {
        if (!IsVideo(track)) continue;
        // Changed in place: the chunks refer to descriptions by index, so the number and order of
        // the entries must stay.
        for (auto& entry : track.descriptions) entry = WithAspect(entry);
    }
    m_file->MarkChanged();
    return kQTNoErr;
}

int32_t Session::SetSourceIDText(const std::string& text) {
    if (!m_file) return kQTInvalidMovie;
    m_file->Content().sourceId = text;
    m_file->MarkChanged();
    return kQTNoErr;
}

// Makes a track with a single sample, the number of the first frame, that lasts as long as the
// movie does now. It should come after the edits of the other tracks: its length does not follow
// when they grow later.
int32_t Session::AddTimecodeTrack(int16_t hours, int16_t minutes, int16_t seconds, int16_t frames,
                                  int32_t timeScale, int32_t frameDuration, bool dropFrame) {
    if (!m_file) return kQTInvalidMovie;
    if (timeScale <= 0 || frameDuration <= 0 || hours < 0 || minutes < 0 || minutes > 59 ||
        seconds < 0 || seconds > 59 || frames < 0) {
        return kQTParamErr;
    }
    // The counting rate is the frame rate rounded to whole frames: 30000 / 1001 counts 30 a
    // second.
    const int32_t fps = int32_t(std::lround(double(timeScale) / frameDuration));
    // The frame has to be below the counting rate, and dropped numbers are defined here for
    // multiples of 30.
    if (fps <= 0 || fps > 255 || frames >= fps || (dropFrame && fps % 30 != 0)) return kQTParamErr;
    int64_t number = ((int64_t(hours) * 60 + minutes) * 60 + seconds) * fps + frames;
    if (dropFrame) {
        // Drop-frame counting skips the first frame numbers of every minute
        // but each tenth.
        const int64_t totalMinutes = int64_t(hours) * 60 + minutes;
        // Two numbers are skipped at 30 frames a second and four at 60. For 01:00:00:00 at 30, 60
        // minutes less 6 tenth ones are 54, so 108 is taken from 108000 and leaves 107892.
        number -= (fps / 15) * (totalMinutes - totalMinutes / 10);
    }
    Movie& movie = m_file->Content();
    // One timecode track: a new one replaces the one there.
    std::vector<int32_t> old;
    // The ids are collected first because DisposeMovieTrack erases from the vector this loop goes
    // over.
    for (const Track& track : movie.tracks) {
        if (track.handler == FourCC("tmcd")) old.push_back(track.id);
    }
    for (int32_t id : old) DisposeMovieTrack(id);

    uint8_t sample[4];
    PutU32(sample, uint32_t(number));
    // The sample is the frame number as 4 big-endian bytes, and goes into the movie file itself.
    const uint64_t offset = m_file->Append(sample, sizeof sample);
    Track track;
    track.id = movie.NextTrackId();
    track.handler = FourCC("tmcd");
    track.timeScale = timeScale;
    track.descriptions.push_back(
        WriteTimecodeDescription(timeScale, frameDuration, dropFrame, fps));
    // Taken after the old timecode track is gone and before the new one is in, so it measures the
    // other tracks.
    const int64_t movieDuration = movie.Duration();
    // At least one frame, so that a movie still empty gets a sample with a duration. Ten seconds
    // of movie at a timecode scale of 30000 make 300000.
    const int64_t mediaDuration =
        std::max<int64_t>(frameDuration, Scale(movieDuration, timeScale, movie.timeScale));
    track.AddSamples(SampleRun{1, 4, uint32_t(mediaDuration), 0, true});
    track.chunks.push_back(Chunk{offset, 1, 1});
    track.edits.push_back(Edit{Scale(mediaDuration, movie.timeScale, timeScale), 0, 0x10000});
    for (Track& other : movie.tracks) {
        // Points the video tracks that exist now at the new track, in place of any earlier
        // reference. A video track added later does not get one.
        if (IsVideo(other)) other.timecodeRefs = {track.id};
    }
    movie.tracks.push_back(std::move(track));
    m_file->MarkChanged();
    return kQTNoErr;
}

// Checks that the track exists and changes nothing.
int32_t Session::SetTrackLoadSettings(int32_t trackId) {
    int32_t result;
    FindTrack(trackId, result);
    return result;
}

int32_t Session::SetMediaEditing(int32_t trackId, bool editing) {
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    if (track->handler == 0) return kQTInvalidMedia;
    // AddMediaSample refuses a track while this is off. The calls that add references to samples
    // in other files do not look at it.
    track->editing = editing;
    return kQTNoErr;
}

// Shows a stretch of the media in the track. trackStart is in the movie's time scale, mediaTime
// and mediaDuration are in the media's. The samples have to be added before, as the stretch must
// lie within the media.
int32_t Session::InsertMediaIntoTrack(int32_t trackId, int32_t trackStart, int32_t mediaTime,
                                      int32_t mediaDuration, int32_t rate) {
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    if (track->handler == 0) return kQTInvalidMedia;
    const int64_t mediaLength = track->MediaDuration();
    if (trackStart < 0 || mediaTime < 0 || mediaDuration < 0 ||
        int64_t(mediaTime) + mediaDuration > mediaLength || rate <= 0) {
        return kQTParamErr;
    }
    const Movie& movie = m_file->Content();
    const int64_t end = track->EditsDuration();
    // Edits are added at or after the track's end; a gap is an empty edit.
    if (trackStart < end) return kQTParamErr;
    // For a track that ends at 600 and a start of 900, an empty edit of 300 is put in first. Its
    // media time of -1 marks it as showing nothing.
    if (trackStart > end) track->edits.push_back(Edit{trackStart - end, -1, 0x10000});
    // With a media duration of 0 the call adds the gap at most, which makes it a way to lengthen a
    // track with nothing in it.
    if (mediaDuration > 0) {
        const int64_t duration = Scale(mediaDuration, movie.timeScale, track->timeScale);
        // The edit lasts shorter the faster it plays: media worth 1200 in movie time takes 600 at
        // a rate of 0x20000.
        track->edits.push_back(Edit{Scale(duration, 0x10000, rate), mediaTime, rate});
    }
    m_file->MarkChanged();
    return kQTNoErr;
}

// The length of the edits in the movie's time scale. GetMediaDuration gives that of the samples in
// the media's scale, and the two differ when media is not placed, placed twice or played at
// another rate.
int32_t Session::GetTrackDuration(int32_t trackId, int32_t* duration) {
    if (!duration) return kQTParamErr;
    *duration = 0;
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    const int64_t length = track->EditsDuration();
    if (length > INT32_MAX) return kQTParamErr;
    *duration = int32_t(length);
    return kQTNoErr;
}

int32_t Session::GetMediaDuration(int32_t trackId, int32_t* duration) {
    if (!duration) return kQTParamErr;
    *duration = 0;
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    if (track->handler == 0) return kQTInvalidMedia;
    const int64_t length = track->MediaDuration();
    if (length > INT32_MAX) return kQTParamErr;
    *duration = int32_t(length);
    return kQTNoErr;
}

// Takes the track out of the movie's tables. Pointers from FindTrack are not valid after it.
int32_t Session::DisposeMovieTrack(int32_t trackId) {
    int32_t result;
    if (!FindTrack(trackId, result)) return result;
    auto& tracks = m_file->Content().tracks;
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                [&](const Track& t) { return t.id == trackId; }),
                 tracks.end());
    // References to the track from others go too, or the movie would be written with a reference
    // to a track it does not have.
    for (Track& track : tracks) {
        auto& refs = track.timecodeRefs;
        refs.erase(std::remove(refs.begin(), refs.end(), trackId), refs.end());
    }
    m_file->MarkChanged();
    return kQTNoErr;
}

// ---- video sources and descriptions -----------------------------------------

void Session::ApplyFieldOrder(VideoDescription& description) const {
    // The order has not been set since the last reset, so the description says nothing of fields.
    if (m_fieldOrder < 0) return;
    // 'fiel': two fields, interleaved top field first (1) or bottom first (6).
    const std::vector<uint8_t> fiel{2, uint8_t(m_fieldOrder ? 1 : 6)};
    // Added without looking for one already there, so it must be called once for a description.
    // Its callers do so on a description they have just made.
    description.extensions.push_back(Extension(FourCC("fiel"), fiel));
}

// Stores the source for AddDataSource and, when its format and size are known, makes the
// description that video samples are added with. Otherwise CreateImageDescription has to follow
// before samples can be added.
int32_t Session::SetupVideoDataSource(const VideoSource& source) {
    if (source.width < 0 || source.height < 0 || source.dataRefIndex < 1) return kQTParamErr;
    m_haveSource = true;
    m_source = source;
    // The description of an earlier source is given up even when this one does not give enough to
    // make another.
    m_haveDescription = false;
    if (source.fourChar != 0 && source.width > 0 && source.height > 0) {
        m_description = VideoDescription{};
        m_description.format = source.fourChar;
        m_description.dataRefIndex = source.dataRefIndex;
        m_description.width = source.width;
        m_description.height = source.height;
        m_description.depth = source.depth > 0 ? source.depth : 24;
        if (source.fieldCount == 2) ApplyFieldOrder(m_description);
        m_haveDescription = true;
    }
    return kQTNoErr;
}

int32_t Session::CreateImageDescription(uint32_t fourChar, int16_t width, int16_t height,
                                        int16_t fieldCount) {
    if (fourChar == 0 || width <= 0 || height <= 0) return kQTParamErr;
    // Starts from nothing, so atoms added to an earlier description are gone:
    // AddImageDescriptionAtoms has to come after this call.
    m_description = VideoDescription{};
    m_description.format = fourChar;
    // The samples lie where the current source says; without a source they are in the movie file,
    // reference 1.
    m_description.dataRefIndex = m_haveSource ? m_source.dataRefIndex : 1;
    m_description.width = width;
    m_description.height = height;
    m_description.depth = 24;
    if (fieldCount == 2) ApplyFieldOrder(m_description);
    m_haveDescription = true;
    return kQTNoErr;
}

int32_t Session::AddImageDescriptionAtoms(const char* colourXml, int32_t colourLength,
                                          const char* boundsXml, int32_t boundsLength) {
    if (!m_haveDescription) return kQTParamErr;
    // A null pointer is accepted with a length of 0, which leaves that atom out.
    if (colourLength < 0 || boundsLength < 0 || (colourLength > 0 && !colourXml) ||
        (boundsLength > 0 && !boundsXml)) {
        return kQTParamErr;
    }
    // The engine's colour-space and bounds XML, kept in atoms of its own.
    if (colourLength > 0) {
        m_description.extensions.push_back(
            Extension(FourCC("NVcs"), std::vector<uint8_t>(colourXml, colourXml + colourLength)));
    }
    if (boundsLength > 0) {
        m_description.extensions.push_back(
            Extension(FourCC("NVbd"), std::vector<uint8_t>(boundsXml, boundsXml + boundsLength)));
    }
    return kQTNoErr;
}

// Video samples are refused from here on until a source or an image description is set up again.
int32_t Session::EndVideoSource() {
    m_haveSource = false;
    m_haveDescription = false;
    return kQTNoErr;
}

uint32_t Session::UseDescription(Track& track, const std::vector<uint8_t>& described) {
    // The aspect is put in before the comparison. The stored entries have it, so a bare entry
    // would not match and every sample would add another description.
    const std::vector<uint8_t> entry = IsVideo(track) ? WithAspect(described) : described;
    // The comparison is with the last entry alone: going from A to B and back to A makes three.
    // The entry used is therefore the last, and its 1-based index is the size of the list.
    if (track.descriptions.empty() || track.descriptions.back() != entry) {
        track.descriptions.push_back(entry);
    }
    return uint32_t(track.descriptions.size());
}

// ---- samples ----------------------------------------------------------------

SoundFormat Session::FormatOf(int32_t trackId) const {
    // A track whose format has not been set gets the default values of SoundFormat.
    auto found = m_soundFormats.find(trackId);
    return found == m_soundFormats.end() ? SoundFormat{} : found->second;
}

int32_t Session::SetSoundFormat(int32_t trackId, const SoundFormat& format) {
    if (format.channels < 1 || format.channels > 64 || format.bytesPerSample < 1 ||
        format.bytesPerSample > 4) {
        return kQTParamErr;
    }
    // Kept by track id and read as samples are added, so it has to be set before the first sample.
    // A later call changes the format for the samples that follow.
    m_soundFormats[trackId] = format;
    return kQTNoErr;
}

namespace {

// 16-bit samples keep their byte order ('twos', 'sowt'); 8, 24 and 32-bit
// ones are stored big-endian ('twos', 'in24', 'in32').
uint32_t SoundFourChar(const SoundFormat& format) {
    switch (format.bytesPerSample) {
        case 2:
            return format.littleEndian ? FourCC("sowt") : FourCC("twos");
        case 3:
            return FourCC("in24");
        case 4:
            return FourCC("in32");
    }
    // One byte a sample: there is no byte order to tell.
    return FourCC("twos");
}

std::vector<uint8_t> StoredSound(const SoundFormat& format, const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    // Each sample of 3 or 4 bytes is turned round by itself, to match the big-endian four-char: 56
    // 34 12 becomes 12 34 56. The total size does not change, so the sizes checked by the caller
    // still hold.
    if (format.littleEndian && format.bytesPerSample > 2) {
        const size_t n = size_t(format.bytesPerSample);
        for (size_t at = 0; at + n <= bytes.size(); at += n)
            std::reverse(&bytes[at], &bytes[at] + n);
    }
    return bytes;
}

}  // namespace

// The sample rate written is the track's time scale, so a sample frame that plays at its natural
// speed lasts one unit.
std::vector<uint8_t> Session::SoundEntry(const Track& track, const SoundFormat& format,
                                         int16_t dataRefIndex) const {
    return WriteSoundDescription(SoundFourChar(format), dataRefIndex, format.channels,
                                 format.bytesPerSample * 8, track.timeScale);
}

// Copies sample data into the movie file and enters it in the track's tables. Video takes the data
// as one picture with the current description; sound takes it as numberOfSamples frames in the
// format set for the track.
int32_t Session::AddMediaSample(int32_t trackId, const char* const* data, int32_t dataOffset,
                                int32_t size, int32_t duration, int32_t numberOfSamples,
                                int32_t flags, int32_t* sampleTime) {
    if (sampleTime) *sampleTime = 0;
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    if (track->handler == 0) return kQTInvalidMedia;
    if (!track->editing) return kQTInvalidMedia;
    if (!data || !*data || dataOffset < 0 || size <= 0 || duration <= 0 || numberOfSamples < 1) {
        return kQTParamErr;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(*data) + dataOffset;
    // The new sample starts where the media ends now, so this is read before anything is added.
    const int64_t at = track->MediaDuration();
    if (IsVideo(*track)) {
        if (!m_haveDescription) return kQTParamErr;
        const uint32_t description = UseDescription(*track, WriteVideoDescription(m_description));
        const uint64_t offset = m_file->Append(bytes, size_t(size));
        track->chunks.push_back(Chunk{offset, 1, description});
        track->AddSamples(
            SampleRun{1, uint32_t(size), uint32_t(duration), 0, (flags & kQTSampleNotSync) == 0});
    } else {
        const SoundFormat format = FormatOf(trackId);
        const int64_t frameBytes = int64_t(format.channels) * format.bytesPerSample;
        // The size has to be exactly that of the frames: 1024 frames of 16-bit stereo are 4096
        // bytes. The duration is that of one frame, not of the whole piece.
        if (int64_t(numberOfSamples) * frameBytes != size) return kQTParamErr;
        if (int32_t r = AddSoundChunk(*track, format, bytes, size, numberOfSamples, duration);
            r != kQTNoErr) {
            return r;
        }
    }
    // A start beyond 32 bits is reported as the largest value; the sample itself has been added.
    if (sampleTime) *sampleTime = int32_t(std::min<int64_t>(at, INT32_MAX));
    return kQTNoErr;
}

int32_t Session::AddSoundChunk(Track& track, const SoundFormat& format, const uint8_t* bytes,
                               int32_t size, int64_t samples, int32_t duration) {
    const int64_t frameBytes = int64_t(format.channels) * format.bytesPerSample;
    if (samples <= 0 || samples > UINT32_MAX || samples * frameBytes != size) return kQTParamErr;
    // Reference 1 is the movie file, where the bytes are about to go.
    const uint32_t description = UseDescription(track, SoundEntry(track, format, 1));
    const std::vector<uint8_t> stored = StoredSound(format, bytes, size_t(size));
    // Append throws on failure. Writing first means that the tables do not get a chunk whose data
    // is not in the file.
    const uint64_t offset = m_file->Append(stored.data(), stored.size());
    track.chunks.push_back(Chunk{offset, uint32_t(samples), description});
    // The tables count a sound sample as one frame across the channels, so its size is that of a
    // whole frame.
    track.AddSamples(
        SampleRun{uint32_t(samples), uint32_t(frameBytes), uint32_t(duration), 0, true});
    return kQTNoErr;
}

// Starts a list of references that AddSampleReference fills and EndSampleTable moves to a track. A
// list begun earlier and not ended is dropped.
int32_t Session::CreateSampleTable(int32_t timeScale) {
    if (timeScale <= 0) return kQTParamErr;
    m_tableOpen = true;
    m_tableScale = timeScale;
    m_table.clear();
    return kQTNoErr;
}

int32_t Session::AddSampleReference(int64_t dataOffset, int32_t size, int32_t duration,
                                    int64_t displayOffset, int32_t flags) {
    if (!m_tableOpen) return kQTParamErr;
    // The display offset comes as 64 bits but is kept in 32 in the sample runs.
    if (dataOffset < 0 || size <= 0 || duration <= 0 || displayOffset < INT32_MIN ||
        displayOffset > INT32_MAX) {
        return kQTParamErr;
    }
    // Times stay in the table's own scale here, because the track, and so its scale, is not known
    // until the table is ended.
    m_table.push_back(ReferenceSample{dataOffset, size, duration, displayOffset, flags});
    return kQTNoErr;
}

int32_t Session::EndSampleTable(int32_t trackId) {
    if (!m_tableOpen) return kQTParamErr;
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    if (!IsVideo(*track) || !m_haveDescription) return kQTParamErr;
    // The description's index must be one that the track has, so AddMediaDataRef has to come
    // before this for a file other than the movie.
    if (size_t(m_description.dataRefIndex) > track->dataRefs.size()) return kQTBadDataRef;
    const uint32_t description = UseDescription(*track, WriteVideoDescription(m_description));
    // The samples may lie anywhere in the file, so each gets its own chunk.
    for (const ReferenceSample& sample : m_table) {
        track->chunks.push_back(Chunk{uint64_t(sample.offset), 1, description});
        // Times are converted one by one: 1001 in a table scale of 30000 becomes 2002 in a track
        // scale of 60000.
        track->AddSamples(
            SampleRun{1, uint32_t(sample.size),
                      uint32_t(Scale(sample.duration, track->timeScale, m_tableScale)),
                      int32_t(Scale(sample.displayOffset, track->timeScale, m_tableScale)),
                      (sample.flags & kQTSampleNotSync) == 0});
    }
    // The table is closed on success alone. After an error its samples are still there, and the
    // call can be made again once the cause is removed.
    m_tableOpen = false;
    m_table.clear();
    m_file->MarkChanged();
    return kQTNoErr;
}

// Refers to count frames of PCM in a file without copying them. dataOffset is where the file's
// samples begin and start is the first frame wanted. The frames lie together, so one chunk holds
// them.
int32_t Session::StartAudioSamplesRefList(int32_t trackId, int32_t sampleBits, int32_t channels,
                                          bool littleEndian, int16_t dataRefIndex, int64_t start,
                                          int64_t count, int64_t dataOffset) {
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    if (!IsSound(*track)) return kQTInvalidMedia;
    if (sampleBits % 8 != 0 || sampleBits < 8 || sampleBits > 32 || channels < 1 || start < 0 ||
        count <= 0 || count > UINT32_MAX || dataOffset < 0) {
        return kQTParamErr;
    }
    if (dataRefIndex < 1 || size_t(dataRefIndex) > track->dataRefs.size()) return kQTBadDataRef;
    const SoundFormat format{channels, sampleBits / 8, littleEndian};
    const int64_t frameBytes = int64_t(channels) * format.bytesPerSample;
    // The bytes stay in the file as they are and cannot be turned round as StoredSound does, so
    // the entry has to carry their byte order.
    const uint32_t description = UseDescription(
        *track,
        WithSampleByteOrder(SoundEntry(*track, format, dataRefIndex), sampleBits, littleEndian));
    // With samples from byte 44 of the file, start 48000 and 16-bit stereo, the chunk is at 44 +
    // 48000 x 4 = 192044.
    track->chunks.push_back(
        Chunk{uint64_t(dataOffset + start * frameBytes), uint32_t(count), description});
    track->AddSamples(SampleRun{uint32_t(count), uint32_t(frameBytes), 1, 0, true});
    m_file->MarkChanged();
    return kQTNoErr;
}

// ---- the export component ---------------------------------------------------

int32_t Session::SetExportComponent(uint32_t subType, uint32_t manufacturer, uint32_t codec) {
    QtExportComponent found;
    // An unknown component leaves both the current component and the codec as they were.
    if (!FindExportComponent(subType, manufacturer, found)) return kQTParamErr;
    m_component = found;
    m_exportCodec = codec;
    return kQTNoErr;
}

void Session::ClearExportComponent() {
    m_component = DefaultExportComponent();
    m_exportCodec = 0;
}

// Returns 0 when the component is there and 1 when the default has taken its place, with the codes
// of the default written back to the caller. Both ways the session's component is set.
int32_t Session::CheckExportComponent(uint32_t* subType, uint32_t* manufacturer, int32_t* warn) {
    if (!subType || !manufacturer || !warn) return kQTParamErr;
    QtExportComponent found;
    if (FindExportComponent(*subType, *manufacturer, found)) {
        m_component = found;
        return 0;
    }
    // Not installed: the default component, with a warning when one was named.
    *warn = *subType != 0 ? 1 : 0;
    m_component = DefaultExportComponent();
    *subType = m_component.subType;
    *manufacturer = m_component.manufacturer;
    return 1;
}

// trackId goes both ways: a positive value asks for that id, and 0 or less asks for a free one,
// which is written back.
int32_t Session::AddDataSource(int32_t* trackId, uint32_t mediaType, int32_t timeScale) {
    if (!trackId || timeScale <= 0) return kQTParamErr;
    if (mediaType != kQTVideoMediaType && mediaType != kQTSoundMediaType) return kQTParamErr;
    if (mediaType == kQTSoundMediaType && timeScale > kMaxSoundRate) return kQTParamErr;
    DataSource source;
    source.mediaType = mediaType;
    source.timeScale = timeScale;
    if (mediaType == kQTVideoMediaType) {
        // A video source takes its format and size from SetupVideoDataSource, so that has to be
        // called first. The values are copied, and a later setup does not change this source.
        if (!m_haveSource || m_source.width <= 0 || m_source.height <= 0) return kQTParamErr;
        source.video = m_source;
    }
    int32_t next = 1;
    for (const DataSource& s : m_dataSources) {
        if (*trackId > 0 && s.trackId == *trackId) return kQTParamErr;
        // One above the highest id in use: with 1 and 5 taken it is 6, so gaps are not filled.
        next = std::max(next, s.trackId + 1);
    }
    source.trackId = *trackId > 0 ? *trackId : next;
    *trackId = source.trackId;
    m_dataSources.push_back(source);
    return kQTNoErr;
}

}  // namespace qelsim::qtsim
