/*
 * Keeps export settings in a map from text keys to values that hold an integer, a double or a
 * text, and lays typed access over it. Reads go through Find and then check the stored type. The
 * named accessors are thin layers over GetIntOr and SetInt, so they share the rule that a missing
 * or differently typed value yields the default. The audio project setting at the end checks its
 * own sample rate, sample size and channel count.
 */
#include "engine/AudioProjectSetting.h"
#include "engine/IExportSetting.h"

void IExportSetting::SetInt(std::string_view key, int32_t value) {
    // Replaces an older value together with its type: after SetDouble on the same key, GetInt
    // fails.
    m_values[std::string(key)] = value;
}
void IExportSetting::SetDouble(std::string_view key, double value) {
    m_values[std::string(key)] = value;
}
void IExportSetting::SetText(std::string_view key, std::string_view value) {
    // Copies the characters, so neither view has to outlive the call.
    m_values[std::string(key)] = std::string(value);
}

// The pointer leads into m_values, so it must not be used after the key is removed. Null means
// that the key is absent.
const IExportSetting::Value* IExportSetting::Find(std::string_view key) const {
    const auto it = m_values.find(key);
    return it != m_values.end() ? &it->second : nullptr;
}

bool IExportSetting::GetInt(std::string_view key, int32_t& out) const {
    const Value* value = Find(key);
    // Types are not converted: an integer 24 is not found by GetDouble. On failure `out` keeps its
    // value, which GetIntOr relies on.
    if (value == nullptr || !std::holds_alternative<int32_t>(*value)) return false;
    out = std::get<int32_t>(*value);
    return true;
}

bool IExportSetting::GetDouble(std::string_view key, double& out) const {
    const Value* value = Find(key);
    if (value == nullptr || !std::holds_alternative<double>(*value)) return false;
    out = std::get<double>(*value);
    return true;
}

bool IExportSetting::GetText(std::string_view key, std::string& out) const {
    const Value* value = Find(key);
    if (value == nullptr || !std::holds_alternative<std::string>(*value)) return false;
    out = std::get<std::string>(*value);
    return true;
}

// True for a value of whichever type, so GetInt can still fail on a key that is there.
bool IExportSetting::Has(std::string_view key) const { return Find(key) != nullptr; }

void IExportSetting::Remove(std::string_view key) {
    const auto it = m_values.find(key);
    // Removing an absent key does nothing.
    if (it != m_values.end()) m_values.erase(it);
}

int32_t IExportSetting::GetIntOr(std::string_view key, int32_t fallback) const {
    int32_t value = fallback;
    // The result can be ignored because a failed read leaves the fallback in place.
    GetInt(key, value);
    return value;
}

int16_t IExportSetting::GetDestWidth() const {
    // The map holds 32 bits and the cast keeps 16. Values from SetDestWidth fit, but 40000 stored
    // through SetInt would read as -25536.
    return static_cast<int16_t>(GetIntOr(kKeyDestWidth, 0));
}
void IExportSetting::SetDestWidth(int16_t width) { SetInt(kKeyDestWidth, width); }
int16_t IExportSetting::GetDestHeight() const {
    return static_cast<int16_t>(GetIntOr(kKeyDestHeight, 0));
}
void IExportSetting::SetDestHeight(int16_t height) { SetInt(kKeyDestHeight, height); }
int16_t IExportSetting::GetFieldOrder() const {
    // The default is 1 here, not 0 as for the sizes above.
    return static_cast<int16_t>(GetIntOr(kKeyFieldOrder, 1));
}
void IExportSetting::SetFieldOrder(int16_t order) { SetInt(kKeyFieldOrder, order); }
// Flags are stored as integers and any nonzero value reads as true. One stored as a double or text
// reads as false.
bool IExportSetting::GetFullFrame() const { return GetIntOr(kKeyFullFrame, 0) != 0; }
void IExportSetting::SetFullFrame(bool fullFrame) { SetInt(kKeyFullFrame, fullFrame ? 1 : 0); }
bool IExportSetting::GetTrackMode() const { return GetIntOr(kKeyTrackMode, 0) != 0; }
void IExportSetting::SetTrackMode(bool enabledTracks) {
    SetInt(kKeyTrackMode, enabledTracks ? 1 : 0);
}
bool IExportSetting::GetKeepDisabledAudio() const {
    return GetIntOr(kKeyKeepDisabledAudio, 0) != 0;
}
bool IExportSetting::GetUseInOut() const { return GetIntOr(kKeyUseInOut, 0) != 0; }
bool IExportSetting::IsSameAsSource() const { return GetIntOr(kKeySameAsSource, 0) != 0; }
void IExportSetting::SetSameAsSource(bool sameAsSource) {
    SetInt(kKeySameAsSource, sameAsSource ? 1 : 0);
}
// An aspect of 0 counts as none, even when the key is present.
bool IExportSetting::HasAspect() const { return GetIntOr(kKeyAspect, 0) != 0; }
int32_t IExportSetting::GetAspect() const { return GetIntOr(kKeyAspect, 0); }
void IExportSetting::SetAspect(int32_t aspect) { SetInt(kKeyAspect, aspect); }
bool IExportSetting::GetQuickTimeCodecKind() const {
    return GetIntOr(kKeyQuickTimeCodecKind, 0) != 0;
}
uint32_t IExportSetting::GetCodecFourChar() const {
    // The cast brings back the same 32 bits as unsigned, so a code with its top bit set, stored as
    // a negative integer, comes out whole.
    return static_cast<uint32_t>(GetIntOr(kKeyCodecFourChar, 0));
}
bool IExportSetting::KeepsVideoLevels() const { return GetIntOr(kKeyKeepsVideoLevels, 0) != 0; }
int32_t IExportSetting::GetImageSizing() const { return GetIntOr(kKeyImageSizing, 0); }
bool IExportSetting::GetKeepRaster() const { return GetIntOr(kKeyKeepRaster, 0) != 0; }
int16_t IExportSetting::GetCodecDepth() const {
    // Depth, quality, sample rate and sample size have working defaults, so an export that sets
    // none of them still gets nonzero values.
    return static_cast<int16_t>(GetIntOr(kKeyCodecDepth, 24));
}
uint32_t IExportSetting::GetCodecQuality() const {
    return static_cast<uint32_t>(GetIntOr(kKeyCodecQuality, 768));
}
int32_t IExportSetting::GetAudioSampleRate() const { return GetIntOr(kKeyAudioSampleRate, 48000); }
int32_t IExportSetting::GetAudioSampleSize() const { return GetIntOr(kKeyAudioSampleSize, 2); }
Stereoscopic::SSProjectFormat_e IExportSetting::GetStereoscopicProjectFormat() const {
    return static_cast<Stereoscopic::SSProjectFormat_e>(
        GetIntOr(kKeyStereoscopicFormat, Stereoscopic::kSSProjectFormatNone));
}

// The verdict goes to m_valid and is not returned, so a change to the fields needs another call.
// The text argument is ignored.
void AudioProjectSetting::Validate(const char*) {
    // Whole bytes up to 32 bits: 8, 16, 24 and 32 pass, while 20 fails on the remainder and 40 on
    // the limit.
    const bool sizeOk = m_bitsPerSample > 0 && m_bitsPerSample <= 32 && m_bitsPerSample % 8 == 0;
    m_valid = m_sampleRate > 0 && sizeOk && m_channels >= 1 && m_channels <= 16;
}
