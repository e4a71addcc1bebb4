/*
 * Applies export settings to a play context, keeps reference-counted attribute lists and grants
 * claims. Settings reach the play through SetPlayerParams, either merged into its current ones or
 * replacing them whole. An attribute list disposes of a value when it is removed, replaced or the
 * list dies, but only if the entry is marked as owned. A claim is tracked on both sides, the
 * claim's held flag and the claimant's pointer, which are set and cleared together.
 */
#include "engine/AAttrList.h"
#include "engine/AClaimant.h"
#include "engine/ExportPlayerParams.h"

#include "EngineState.h"
#include "Log.h"

using qelsim::engine::Log;

void SetPlayerParamsForExport(APlayContext* play, int32_t bitDepth, bool progressive,
                              Stereoscopic::SSProjectFormat_e stereoscopicFormat,
                              const PrecomputeChooser* chooser, int32_t* reserved1,
                              int32_t* reserved2) {
    Log("SetPlayerParamsForExport(%s,%d,%d,%d,%s)", play != nullptr ? "play" : "null", bitDepth,
        progressive ? 1 : 0, stereoscopicFormat, chooser != nullptr ? "chooser" : "null");
    // The reserved outputs are zeroed before the null test, so the caller gets defined values even
    // without a play.
    if (reserved1 != nullptr) *reserved1 = 0;
    if (reserved2 != nullptr) *reserved2 = 0;
    if (play == nullptr) return;
    // Works on a copy of the current settings, so those not assigned below, such as forceEncode,
    // keep their values.
    PlayerParams params = play->GetPlayerParams();
    params.bitDepth = bitDepth;
    params.progressive = progressive;
    params.stereoscopicFormat = stereoscopicFormat;
    params.chooser = chooser;
    play->SetPlayerParams(params);
}

void DefaultExportPlayerParams::setParams(APlayContext* play) {
    Log("IExportPlayerParams::setParams(%d,%d,force=%d,inplace=%d)", m_params.bitDepth,
        m_params.progressive ? 1 : 0, m_params.forceEncode ? 1 : 0,
        m_params.inplaceEditMode ? 1 : 0);
    if (play != nullptr) play->SetPlayerParams(m_params);
}

// --- attribute lists ---------------------------------------------------------------

AAttrList* AAttrList::New() { return new AAttrList; }

AAttrList::~AAttrList() {
    for (auto& [name, entry] : m_values) {
        if (entry.owned && entry.value != nullptr) entry.value->Dispose();
    }
}

void AAttrList::Dispose() {
    // Each holder calls Dispose once for its own reference; the last call deletes the list and
    // releases the owned values.
    if (--m_refs == 0) delete this;
}

void AAttrList::SetAttribute(const std::string& name, AObject* value, bool owned) {
    // Drops the old entry through RemoveAttribute, because a plain overwrite would lose an owned
    // value without disposing of it.
    RemoveAttribute(name);
    m_values[name] = Entry{value, owned};
}

AObject* AAttrList::GetAttribute(const std::string& name) const {
    const auto it = m_values.find(name);
    // Null can mean a missing name or a stored null value.
    return it != m_values.end() ? it->second.value : nullptr;
}

void AAttrList::RemoveAttribute(const std::string& name) {
    const auto it = m_values.find(name);
    if (it == m_values.end()) return;
    // The entry is copied and erased before Dispose runs, so the list no longer refers to the
    // value while it is being destroyed.
    const Entry entry = it->second;
    m_values.erase(it);
    if (entry.owned && entry.value != nullptr) entry.value->Dispose();
}

void AMediaPrefs::SetVideoFormat(uint32_t compressionId, float editRate,
                                 videoFormat_t videoFormat) {
    m_compressionId = compressionId;
    m_editRate = editRate;
    m_videoFormat = videoFormat;
}

AAttrList* DetermineCorrectPlayContextForMixDown(AAttrList** list, AMediaPrefs** mediaPrefs,
                                                 PrecompMediaPrefs** precompPrefs,
                                                 int32_t sampleRate) {
    Log("DetermineCorrectPlayContextForMixDown(%d)", sampleRate);
    AAttrList* out = AAttrList::New();
    PrecompMediaPrefs* prefs = PrecompMediaPrefs::New();
    prefs->SetAudioRate(sampleRate);
    out->SetAttribute("_MEDIA_PREFS", prefs);
    // Each output is optional. The list is the same one that is returned, and both prefs outputs
    // point to the single object stored in it.
    if (list != nullptr) *list = out;
    if (mediaPrefs != nullptr) *mediaPrefs = prefs;
    if (precompPrefs != nullptr) *precompPrefs = prefs;
    return out;
}

// --- claims ------------------------------------------------------------------------

VDM3_GlobalMisc* Get_VDM3_GlobalMisc() { return &qelsim::engine::State().globalMisc; }

bool AClaimant::ClaimObject(AClaim* claim) {
    // A claim is refused when it is null, already held, or when the engine state says video claims
    // are unavailable; a refusal changes nothing.
    const bool ok =
        claim != nullptr && !claim->m_held && qelsim::engine::State().videoClaimAvailable;
    Log("AClaimant::ClaimObject(0x%X)=%d", m_priority, ok ? 1 : 0);
    if (!ok) return false;
    claim->m_held = true;
    mp_claim = claim;
    return true;
}

void AClaimant::Release() {
    // Makes a repeated Release harmless. The claim must still exist when it is released, as its
    // held flag is written here.
    if (mp_claim == nullptr) return;
    Log("AClaimant::Release()");
    mp_claim->m_held = false;
    mp_claim = nullptr;
}
