#pragma once

// The engine's readers of a file mob's picture media and their file mappers:
// where each frame of the media file lies, how large it is, and in which
// order its pictures are stored and shown. Code that references the frames
// inside the file (a reference movie) reads them here instead of decoding.
//
//   std::unique_ptr<AStream> stream(OpenFileStream(locator, 0, label, fileMob, label, 1,
//                                                  nullptr, false));
//   DIDReader* reader = DIDReader::New(fileMob, stream.get(), label, nullptr, rate,
//                                      &creator, false);
//   AFileMapper* mapper = reader->GetFileMapper();
//   ... mapper->GetOffset(i), mapper->GetSampleSize(i, 1) ...
//   reader->Dispose();
//
// Frames are counted from 0 in the order the file stores them; a mapper
// entry is one frame where the mapper has no frame index, else one field
// (two entries a frame). A reader of a file the engine cannot read raises
// "CORE_UNABLE_TO_DO" ("str path"); a frame outside the file raises
// "CORE_INDEX_OUT_OF_RANGE" ("int64 index").

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ExactEditRate.h"
#include "engine/TrackLabel.h"

class AComposition;
class AFileLocator;

// A read stream of a media file.
class AStream {
public:
    virtual ~AStream();
    // The file the stream reads, as a POSIX path.
    const std::string& GetPosixPath() const { return m_path; }
    int64_t GetLength() const { return m_length; }

protected:
    AStream(std::string path, int64_t length) : m_path(std::move(path)), m_length(length) {}

private:
    std::string m_path;
    int64_t m_length;
};

// The locator's read stream of a file mob's media in its file (`label`: the
// file mob's track; `streamLabel`: the stream's); mode, access, reserved and
// exclusive are the host's and not used. The caller owns the stream (delete).
// Raises "FILE_NOT_FOUND" ("str path") when the file does not exist.
AStream* OpenFileStream(const AFileLocator* file, int32_t mode, _TrackLabel_t label,
                        AComposition* fileMob, _TrackLabel_t streamLabel, int32_t access,
                        void* reserved, bool exclusive);

// Makes the streams a reader opens when it needs another one; the caller of
// CreateStream owns what it answers (null: none).
class AStreamCreator {
public:
    virtual ~AStreamCreator();
    virtual AStream* CreateStream() = 0;
};

// Picture types of a frame index.
inline constexpr uint8_t kPictureTypeIntra = 0;
inline constexpr uint8_t kPictureTypePredicted = 0x20;
inline constexpr uint8_t kPictureTypeBidirectional = 0x30;

// The pictures of a long-GOP file. Display values and picture types are per
// mapper entry, sizes per frame.
class AFrameIndex {
public:
    virtual ~AFrameIndex();
    // How many frames the entry's picture is shown after (positive) or before
    // (negative) its place in the file.
    virtual int64_t GetDisplayValue(int64_t entry) const = 0;
    virtual int32_t GetSize(int64_t frame) const = 0;
    virtual uint8_t GetPictureType(int64_t entry) const = 0;
};

class AFileMapper {
public:
    virtual ~AFileMapper();
    // Whether the mapper has a frame index of the file's pictures (entries per
    // field), and whether it maps the file's samples only (one entry a
    // sample, whatever the pictures). A mapper with a frame index that does
    // not map samples only is read by its frame index.
    virtual bool HasFrameIndex() const = 0;
    virtual bool MapsSamplesOnly() const = 0;
    // The frames the picture of an entry is decoded before it is shown.
    virtual int64_t GetReorder(int64_t entry) const = 0;
    // Null without a frame index; owned by the mapper.
    virtual const AFrameIndex* GetFrameIndex() const = 0;
    // The byte offset of the entry's data in the file.
    virtual int64_t GetOffset(int64_t entry) const = 0;
    // The bytes of count samples from sample.
    virtual int64_t GetSampleSize(int64_t sample, int32_t count) const = 0;
    // The entry's display time minus its decode time, in frames.
    virtual int64_t GetDiskToDisplayOffset(int64_t entry) const = 0;
};

// The mapper of a long-GOP file.
class ALongGOPFileMapper : public AFileMapper {
public:
    // 1 when the entry is an intra picture that pictures before it in the file
    // still depend on (an open GOP), else 0.
    virtual int32_t IsOpenIntra(int64_t entry) const = 0;
};

// The reader's compression attribute: the file's wrapper ('MXF1' for MXF
// files, 0 for others).
inline constexpr uint32_t kReaderCompressionAttribute = 0x10100000;

class DIDReader {
public:
    // A reader of the file mob's picture media (its track of `label`) in
    // `stream`'s file; reserved and flag are the host's and not used. The
    // creator is kept, not owned. Ends with Dispose.
    static DIDReader* New(AComposition* fileMob, AStream* stream, _TrackLabel_t label,
                          void* reserved, ExactEditRate_t rate, AStreamCreator* creator, bool flag);
    void Dispose();

    // Owned by the reader.
    AFileMapper* GetFileMapper() const { return mp_mapper.get(); }
    // The byte offset of a frame's sample in the file.
    int64_t GetPhysicalFileSampleOffset(int64_t sample) const;
    uint32_t GetAttribute(uint32_t attribute) const;

private:
    DIDReader() = default;
    ~DIDReader();

    std::unique_ptr<AFileMapper> mp_mapper;
    uint32_t m_wrapper = 0;
};
