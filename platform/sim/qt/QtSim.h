#pragma once

// Inside the stand-ins: what the other stand-ins (the engine's QuickTime audio
// writer, the plug-in host) use of the QuickTime wrapper's stand-in.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

#include "nux/SimNux.h"
#include "qtwrapper/QTWrapper.h"

namespace qelsim::qtsim {

// The samples of a sound track or sound data source: interleaved PCM.
struct SoundFormat {
    int32_t channels = 2;
    int32_t bytesPerSample = 2;  // 1 to 4
    bool littleEndian = false;   // 'sowt' rather than 'twos' (8-bit: 'raw ', 24-bit: 'in24')
};

// Describes the sound samples that trackId of the manager's current movie
// (AddMediaSample) or its data source of that id (the data callback) will
// carry. Without it a sound track takes the default SoundFormat. Answers
// kQTParamErr for a manager not of this stand-in or a format out of range.
int32_t SetSoundFormat(QTWrapper::IQTExportManager* manager, int32_t trackId,
                       const SoundFormat& format);

// Adds the wrapper component's class to a new plug-in host.
void AddQtWrapperClasses(const nuxsim::BuiltInClassAdder& add);

}  // namespace qelsim::qtsim
