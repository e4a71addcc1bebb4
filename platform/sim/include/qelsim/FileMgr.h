#pragma once

// Test control of the file-manager library (filemgr/FileMgr.h): scripted
// failures, the calls it received, a hold on its writer threads, and a reader
// of the RYD files it writes.
//
// The RYD file of this library, all numbers little-endian:
//   header (32 bytes): "RYDF", version 1 (32-bit), clip format, video
//     standard, open flags, complete (1 once closed without abort), the offset
//     of the track table (64-bit, 0 until complete);
//   one block per written buffer, in the order written: track (8-bit), three
//     zero bytes, flags, length (32-bit each), the picture byte, the mapper
//     picture type (8-bit each), two zero bytes, mapper value 1, mapper value 2
//     (32-bit each), then `length` data bytes;
//   the track table: a count (32-bit), then per opened track in track order:
//     track, compression type, sub-kind, parameter length (8-bit each), the 64
//     parameter bytes, the expected bandwidth and the byte rate (IEEE doubles),
//     the sample size and a zero (32-bit each).
// A file closed as aborted is deleted; so is a file some of whose blocks could
// not be written, and its Close answers false.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qelsim {

enum class FileMgrCall {
    Create,  // CFileMgrBase::CreateFileMgr: a failure answers null
    Open,
    Close,
    AttachRecordCallback,
    AddBuffer,
    SetCompressionType,
    SetExpectedBandwidth,
    SetByteRate,
    SetSampleSize,
    SetBackgroundWriting,
};

// Makes the k-th call (1-based, counted since the reset) of that kind fail
// (answer false, or null for Create) without doing anything. (The fault plan's
// "filemgr" and the call's name, counted since the reset.)
void FailFileMgrCallAt(FileMgrCall call, int k);

// Every call since the reset, in order, as text: "Open(/tmp/x.ryd, 1, 0x311)",
// "SetCompressionType(13, 0, 2, [03 01 03 03 02 0C 03 03 01], 9)",
// "SetExpectedBandwidth(25, 0)", "AddBuffer(0, 0x409, 1234)" (track, flags in
// hex, length), "Close(1)"; a call that failed ends with " -> false".
std::vector<std::string> FileMgrCallLog();

// Makes the k-th block write (1-based, counted since the reset, over every
// manager) fail on the writer thread, as a full disk would: the block is not
// written, the buffer still goes back, and the file's Close answers false.
void FailFileMgrBlockWriteAt(int k);

// While held, the managers' writer threads take no buffer: submitted buffers
// stay with the manager (Close still writes or drops them all).
void HoldFileMgrWrites(bool hold);

// Buffers submitted and not yet given back through the record callback.
int64_t FileMgrBuffersOutstanding();
// The threads that ran record callbacks since the reset.
std::vector<std::thread::id> FileMgrCallbackThreads();
// Managers alive now.
int LiveFileMgrs();

struct RydBlock {
    uint8_t track = 0;
    uint32_t flags = 0;
    uint8_t pictureByte = 0;
    uint8_t mapperPictureType = 0;
    uint32_t mapperValue1 = 0;
    uint32_t mapperValue2 = 0;
    std::vector<uint8_t> data;
};

struct RydTrack {
    uint8_t track = 0;
    uint8_t compressionType = 0;
    uint8_t subKind = 0;
    std::vector<uint8_t> params;  // the used parameter bytes
    double bandwidth = 0;
    double byteRate = 0;
    uint32_t sampleSize = 0;
};

struct RydFile {
    bool ok = false;
    std::string error;  // why the file could not be read, when not ok
    uint32_t clipFormat = 0;
    uint32_t videoStandard = 0;
    uint32_t openFlags = 0;
    bool complete = false;
    std::vector<RydBlock> blocks;
    std::vector<RydTrack> tracks;  // empty unless complete

    // The blocks of one track, in order, and their data concatenated.
    std::vector<const RydBlock*> Blocks(uint8_t track) const;
    std::vector<uint8_t> TrackData(uint8_t track) const;
    const RydTrack* Track(uint8_t track) const;
};

// Reads a RYD file of this library (a POSIX path).
RydFile ReadRydFile(const std::string& path);

}  // namespace qelsim
