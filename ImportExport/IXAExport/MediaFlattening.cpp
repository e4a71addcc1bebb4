#include "ImportExport/IXAExport/MediaFlattening.h"

#include <string>

#include "ixa/IXAAAFObjects.h"
#include "ixa/IXAFlattening.h"
#include "nux/NUXPtr.h"

#include "ImportExport/IXAExport/WritebackBehavior.h"
#include "ImportExport/IXAExport/WriterParameter.h"
#include "componentbase/NUXCall.h"

namespace {

// The call's text names it as the failure's message.
void Check(int32_t result, const char* call) {
    if (NUXFAILED(result)) throw NUXCallError(call, result);
}

constexpr uint32_t kVolumeCapabilityFlattens = 1u << 1;
constexpr uint32_t kWriterCapabilityFlattens = 1u << 3;

}  // namespace

void SetFileMobsAFD(IAAFFile* aafFile, uint8_t afd) {
    if (aafFile == nullptr)
        throw NUXCallError("aafFile->GetDictionary(pDictionary.outArg())", NUX_E_POINTER);
    NUXPtr<IAAFDictionary> pDictionary;
    Check(aafFile->GetDictionary(pDictionary.Out()),
          "aafFile->GetDictionary(pDictionary.outArg())");
    NUXPtr<IAAFHeader> pHeader;
    Check(aafFile->GetHeader(pHeader.Out()), "aafFile->GetHeader(pHeader.outArg())");
    aafSearchCrit_t criteria;
    criteria.searchTag = kAAFByMobKind;
    criteria.mobKind = kAAFFileMob;
    NUXPtr<IEnumAAFMobs> pEnum;
    Check(pHeader->GetMobs(&criteria, pEnum.Out()), "pHeader->GetMobs(&criteria, pEnum.outArg())");
    NUXPtr<IAAFMob> pFileMob;
    while (pEnum->NextOne(pFileMob.Out()) == NUX_S_OK) {
        NUXPtr<IAAFSourceMob> pSrcMob;
        Check(pFileMob->QueryInterface(IID_IAAFSourceMob, pSrcMob.OutVoid()),
              "pFileMob->QueryInterface(IID_IAAFSourceMob, (void**)&pSrcMob)");
        NUXPtr<IAAFEssenceDescriptor> essDesc;
        Check(pSrcMob->GetEssenceDescriptor(essDesc.Out()),
              "pSrcMob->GetEssenceDescriptor(&essDesc)");
        NUXPtr<IAAFDigitalImageDescriptor2> picture;
        // Only a picture descriptor has an active format description.
        const int32_t found =
            essDesc->QueryInterface(IID_IAAFDigitalImageDescriptor2, picture.OutVoid());
        if (found < 0 || !picture) continue;
        picture->SetActiveFormatDescriptor(afd);
    }
}

IXA::OperableMobsRef FlattenMobs(WritebackBehavior& behavior, WriteSession& session,
                                 AComposition* composition) {
    if (!session.mediaWriter) throw int32_t(NUX_E_NULLOBJECT);
    const char16_t* extension = behavior.GetMediaFileExtension();

    bool volumeFlattens = false;
    NUXPtr<IXA::IMediaVolumeWriter> volume;
    const int32_t found =
        session.mediaWriter->QueryInterface(IXA::IID_IMediaVolumeWriter, volume.OutVoid());
    if (found >= 0 && volume) {
        uint32_t flags = 0;
        volumeFlattens =
            volume->GetVolumeCapabilities(&flags) == 0 && (flags & kVolumeCapabilityFlattens) != 0;
    }
    uint32_t capabilities = 0;
    const bool writerFlattens = session.mediaWriter->GetWriterCapabilities(&capabilities) == 0 &&
                                (capabilities & kWriterCapabilityFlattens) != 0;

    uint32_t channelLimit = static_cast<uint32_t>(behavior.GetMaxAudioChannels());
    WriterParameter parameter(session.mediaWriter);
    if (parameter.Read(kWriterParamMaxAudioChannels)) channelLimit = parameter.Fixed32();

    return IXA::CreateFlattenedMobs(
        session.initialData, session.committedClipIDs, composition,
        extension != nullptr ? std::u16string(extension) : std::u16string(), volumeFlattens,
        writerFlattens, session.flatteningOption, channelLimit);
}
