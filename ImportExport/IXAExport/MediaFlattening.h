#pragma once

// The media flattening of a write session: each composition to export becomes
// the engine's operable mobs (a flattened composition and a sequence mob) and
// AAF files of both, which carry the composition's active format description.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/AComposition.h"
#include "ixa/IXAAAFClips.h"
#include "ixa/IXAOperableMobs.h"

#include "ImportExport/IXAExport/WriteSession.h"
#include "ImportExport/IXAExport/WritebackBehavior.h"

class DIDDescriptor;

// The writeback's report of a message (stored, printed, and shown when the
// flag says so).
using FlatteningReport = std::function<void(const std::string& message, bool showDialog)>;

// The media flattening of the session: the behaviour's full sequences, then
// each composition to export becomes its operable mobs (filed as the
// session's flattened groups, their mobs as its cloned mobs), the flattened
// composition and the sequence mob AAF files of the session (master and
// sequence files) with the composition's active format description; the
// colour labels of an XDCAM-type file writer's picture are made public (and
// ACES ones set for an ACES target), and multichannel-audio labels are
// checked and, for a volume whose writer maps channels, added. The bin's own
// compositions are filed to return to it. MCA failures are reported (with a
// dialog only without texts) and the flattening goes on.
void FlattenMedia(WritebackBehavior& behavior, WriteSession& session, WritebackTexts* texts,
                  const FlatteningReport& report);

// The colour space the target format names, on the picture descriptor: its
// transfer characteristic and primaries where it says them.
void ApplyAcesColorSpace(DIDDescriptor& descriptor);

// The writer parameter that caps the audio channels (unsigned 32 bits).
inline constexpr _nuxUID kWriterParamMaxAudioChannels =
    NUXUIDFromString("4BC16D88-5209-4AA8-A095-53A138E8FCB6");

// Sets the active format description of every file mob's picture descriptor
// in the file to afd. A failing framework call raises NUXCallError naming it.
void SetFileMobsAFD(IAAFFile* aafFile, uint8_t afd);

// With the manager's AAF dump on, saves each master AAF file of the session.
// A file the list cannot hand out raises NUXCallError naming the fetch.
void SaveAAFDumpsIfAsked(WriteSession& session);

// The engine's flattening of the composition for the session's writer: the
// behaviour's media extension, whether the volume writer flattens (volume
// capability bit 1) and whether the writer does (capability bit 3), the
// session's flattening option and the channel limit (the behaviour's, or the
// writer's parameter when it answers one). Without a writer it raises
// NUX_E_NULLOBJECT.
IXA::OperableMobsRef FlattenMobs(WritebackBehavior& behavior, WriteSession& session,
                                 AComposition* composition);
