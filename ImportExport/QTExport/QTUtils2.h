#pragma once

// Movie files after they are written: the fast-start rewrite, which moves the
// movie atom 'moov' in front of the media data 'mdat' in place, with its own
// reader of top-level atoms; the start timecode of a sequence for a movie's
// timecode track; and the owner of a zero-filled memory block.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Files.h"

class AFileLocator;
class ATrackGroup;
class IExportProgress;

// One top-level atom of a movie file.
struct AtomRecord {
    uint32_t type = 0;
    bool is64BitSize = false;  // the 32-bit size field was 1
    bool tooBig = false;       // a 64-bit size whose upper 32 bits are not 0
    bool afterWide = false;    // the atom before it in the walk is an 8-byte 'wide' atom
    int64_t start = 0;
    int64_t dataStart = 0;  // start + 8, or start + 16 for a 64-bit size
    uint64_t size = 0;      // header included; an atom of size 0 runs to the end of the file
    uint64_t dataSize = 0;  // size minus the header
};

// A zero-filled block of the core library's memory, freed with the owner.
// Raises "CORE_MEM_ALLOC_FAILED" when the block cannot be had.
class StMacPointerBlock {
public:
    explicit StMacPointerBlock(size_t size);
    ~StMacPointerBlock();
    StMacPointerBlock(const StMacPointerBlock&) = delete;
    StMacPointerBlock& operator=(const StMacPointerBlock&) = delete;

    char* Get() const { return m_block; }
    size_t Size() const { return m_size; }

private:
    char* m_block = nullptr;
    size_t m_size = 0;
};

// Copies `length` bytes from sourcePos to destPos in steps of at most
// bufferSize bytes. Nothing happens for a length of 0 or less. A read that
// comes short of a step raises "FILE_READ_FAILED"; a step above 2^31 - 1
// bytes, more than the file functions take, raises the fast-start error (1)
// before it is read.
void CopyFileRange(fileRec* source, fileRec* dest, int64_t sourcePos, int64_t destPos,
                   int64_t length, char* buffer, int64_t bufferSize);

// The record of the atom at pos (afterWide is left false: only the walk knows
// the atom before). A header cut off by the end of the file raises the
// fast-start error (1) with "str reason".
void ReadAtomHeader(fileRec* file, int64_t pos, AtomRecord& record);

// Every top-level atom, in file order; afterWide is set where the atom before
// is an 8-byte 'wide'. False for an empty file and when an atom's size needs
// more than 32 bits (that atom is not appended). An atom
// whose size is below its header or runs past the end of the file raises the
// fast-start error (1): the walk cannot go on without guessing.
bool ReadTopLevelAtoms(fileRec* file, std::vector<AtomRecord>& atoms);

// Rewrites the movie in place so that its movie atom stands before its media
// data; progress may be null. A movie already fast-start, one whose movie
// atom is neither last nor fits a free atom, one with an atom whose size needs
// more than 32 bits, and one whose 32-bit chunk offsets the shift would carry
// past 2^32 are left as they are (the last two logged). Every check is
// made before the first write, so an error leaves the file unchanged; a cancel
// during the shift is honoured after the rewrite is complete.
void MakeFastStartMovie(AFileLocator* movie, IExportProgress* progress);

// Moves [dataStart, dataStart + dataLength) moovSize bytes further on and puts
// the movie atom (moovSize bytes, with its 'wide' when present), which stands
// right after that range, at dataStart; its chunk offsets grow by moovSize.
// A movie atom above 2^31 - 1 bytes raises the fast-start error (1) before
// anything is read or written.
void ShiftMovieDataForMoov(fileRec* file, int64_t dataStart, int64_t dataLength, int64_t moovSize,
                           IExportProgress* progress);

// Adds delta to every chunk offset of the movie atom in the block (which may
// start with a 'wide' atom): the 'stco' and 'co64' tables of every track,
// found by walking the atom tree. A tree whose sizes do not add up, or a
// 32-bit offset that would pass 2^32, raises the fast-start error (5) and
// leaves the block unchanged.
void PatchChunkOffsets(char* moov, int64_t moovSize, int64_t delta);
// The form of the shift: the offsets grow by the movie atom's own size.
void PatchChunkOffsets(char* moov, int64_t moovSize);

// The start timecode of the group at the integer rate of
// rateNumerator / rateDenominator: the timecode at the IN mark when the cached
// export setting limits the export to the marks and that timecode is set and
// not zero, else the group's start timecode. False, with nothing written, when
// the group has no start timecode. dropFrame may be null.
bool GetSequenceStartTimecode(int16_t* hours, int16_t* minutes, int16_t* seconds, int16_t* frames,
                              bool* dropFrame, ATrackGroup* trackGroup, int32_t rateNumerator,
                              int32_t rateDenominator);
