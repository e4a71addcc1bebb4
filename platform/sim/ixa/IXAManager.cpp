// The engine's media-access manager over the scripted writer plug-ins, and
// the engine functions around them.

#include "ixa/IXAManager.h"

#include "core/FileLocator.h"
#include "ixa/SimIxa.h"
#include "qelsim/Sim.h"

#include "sim/Utf.h"

using qelsim::IxaCall;
namespace ixasim = qelsim::ixasim;

namespace {

constexpr int32_t kInitialIntegerPref = 4;
constexpr float kInitialFloatPref = 0.25f;

std::string UTF8Of(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Restores the constants that GetGlobalPrefs also starts from, so both places must keep using the
// same pair. The dump flag belongs to the manager and is cleared here with them.
void ResetPrefs() {
    IXASampleProviderPrefs& prefs = IXASampleProviderPrefs::GetGlobalPrefs();
    prefs.SetIntegerPref(kInitialIntegerPref);
    prefs.SetFloatPref(kInitialFloatPref);
    IXA_Manager::Instance().m_enableAAFdump = false;
}

qelsim::ResetRegistrar g_reset(ResetPrefs);

// A manager call that succeeds unless a failure is scripted for it.
int32_t EngineCall(IxaCall call, std::string detail) {
    // Asking for the forced result also counts the call, so it is done once per call; a second
    // query would shift which call a planned failure hits.
    std::optional<int32_t> forced = ixasim::ForcedResult(nullptr, call);
    return ixasim::Answer(nullptr, call, std::move(detail), forced.value_or(NUX_S_OK));
}

}  // namespace

IXA_Manager& IXA_Manager::Instance() {
    static IXA_Manager manager;
    return manager;
}

NUXPtr<IXA::IMediaContainerWriter> IXA_Manager::CreateMediaContainerWriter(
    const _nuxUID& writerUID) {
    std::optional<int32_t> forced = ixasim::ForcedResult(nullptr, IxaCall::CreateWriter);
    std::optional<qelsim::IxaWriterScript> script = ixasim::InstalledScript(writerUID);
    // A forced success does not make a writer by itself: a script must be installed under this UID
    // and must not be a volume script. The refusal comes before NewWriterState, so it uses up no
    // writer number and is logged under 0, with NUX_E_FAIL whatever failure code was forced.
    if ((forced && NUXFAILED(*forced)) || !script || script->volume) {
        ixasim::Record(0, IxaCall::CreateWriter, NUXUIDToString(writerUID), NUX_E_FAIL);
        return nullptr;
    }
    auto state = ixasim::NewWriterState(*script);
    ixasim::Record(state->number, IxaCall::CreateWriter, NUXUIDToString(writerUID), NUX_S_OK);
    return ixasim::NewContainerWriter(state);
}

NUXPtr<IXA::IMediaVolumeWriter> IXA_Manager::GetMediaVolumeWriter(AMobContainer* container) {
    std::optional<int32_t> forced = ixasim::ForcedResult(nullptr, IxaCall::CreateWriter);
    NUXPtr<IXA::IMediaVolumeWriter> writer;
    // A forced failure skips VolumeWriterOf altogether, so no writer is made or cached for the
    // container and a later request can still create it. The call is logged under writer 0 even
    // when it succeeds.
    if (!forced || NUXSUCCEEDED(*forced)) writer = ixasim::VolumeWriterOf(container);
    ixasim::Record(0, IxaCall::CreateWriter, "volume", writer ? NUX_S_OK : NUX_E_FAIL);
    return writer;
}

void IXA_Manager::PushVolumeParamsFromBinToVolume(AMobContainer*, IXA::IMediaVolumeWriter*) {
    EngineCall(IxaCall::PushVolumeParams, "");
}

void IXA_Manager::PopVolumeParamsFromVolumeToBin(AMobContainer*) {
    EngineCall(IxaCall::PopVolumeParams, "");
}

void IXA_Manager::SyncVolumeBinWithTargetVolume(AMobContainer*) {
    EngineCall(IxaCall::SyncVolumeBin, "");
}

bool IXA_Manager::GetIsMobCommittedInSpecificWritebackVolume(AComposition* composition,
                                                             const _nuxUID& volumeId) {
    return ixasim::IsCommitted(composition, volumeId);
}

void IXAFileWritebackSession::SetupEfficientWriteSize(IXA::IMediaWriter*,
                                                      const icu::UnicodeString& path) {
    EngineCall(IxaCall::SetupEfficientWriteSize, UTF8Of(path));
}

bool MediaContainerWriterWriterSupportsInplaceEdit(IXA::IMediaWriter* writer) {
    return ixasim::SupportsInplaceEdit(writer);
}

void IXAFI::RemoveCHFromCache(AFileLocator* locator) {
    // A null locator is accepted and logged as the text null; the path is only read when there is
    // one.
    EngineCall(IxaCall::RemoveCHFromCache,
               locator ? qelsim::detail::ToUtf8(locator->GetFullPath()) : "null");
}

IXASampleProviderPrefs& IXASampleProviderPrefs::GetGlobalPrefs() {
    // The values are set inside the static's initializer, which runs once, so the first caller
    // sees them and later calls do not overwrite preferences changed since.
    static IXASampleProviderPrefs prefs = [] {
        IXASampleProviderPrefs p;
        p.m_integerPref = kInitialIntegerPref;
        p.m_floatPref = kInitialFloatPref;
        return p;
    }();
    return prefs;
}
