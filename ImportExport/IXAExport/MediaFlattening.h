#pragma once

// The media flattening of a write session: each composition to export becomes
// the engine's operable mobs (a flattened composition and a sequence mob) and
// AAF files of both, which carry the composition's active format description.

#include <cstdint>

#include "engine/AComposition.h"
#include "ixa/IXAAAFClips.h"
#include "ixa/IXAOperableMobs.h"

#include "ImportExport/IXAExport/WriteSession.h"

class WritebackBehavior;

// The writer parameter that caps the audio channels (unsigned 32 bits).
inline constexpr _nuxUID kWriterParamMaxAudioChannels =
    NUXUIDFromString("4BC16D88-5209-4AA8-A095-53A138E8FCB6");

// Sets the active format description of every file mob's picture descriptor
// in the file to afd. A failing framework call raises NUXCallError naming it.
void SetFileMobsAFD(IAAFFile* aafFile, uint8_t afd);

// The engine's flattening of the composition for the session's writer: the
// behaviour's media extension, whether the volume writer flattens (volume
// capability bit 1) and whether the writer does (capability bit 3), the
// session's flattening option and the channel limit (the behaviour's, or the
// writer's parameter when it answers one). Without a writer it raises
// NUX_E_NULLOBJECT.
IXA::OperableMobsRef FlattenMobs(WritebackBehavior& behavior, WriteSession& session,
                                 AComposition* composition);
