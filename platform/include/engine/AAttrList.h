#pragma once

// Attribute lists of a play (named engine objects such as "_MEDIA_PREFS") and
// the media preferences they carry. A list is reference counted: a play
// context that is given one keeps a reference, and Dispose gives one back.

#include <cstdint>
#include <map>
#include <string>

#include "engine/AObject.h"
#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"

class AAttrList : public AObject {
public:
    static AAttrList* New();

    void AddRef() { ++m_refs; }
    void Dispose() override;  // gives one reference back

    // Sets (replacing and disposing of any object of that name); the list owns
    // the object unless owned is false.
    void SetAttribute(const std::string& name, AObject* value, bool owned = true);
    AObject* GetAttribute(const std::string& name) const;
    void RemoveAttribute(const std::string& name);  // disposes of an owned object
    bool HasAttribute(const std::string& name) const { return m_values.count(name) != 0; }

private:
    AAttrList() = default;
    ~AAttrList() override;

    struct Entry {
        AObject* value;
        bool owned;
    };
    int32_t m_refs = 1;
    std::map<std::string, Entry> m_values;
};

class AMediaPrefs : public AObject {
public:
    static AMediaPrefs* New() { return new AMediaPrefs; }

    void SetAudioRate(int32_t rate) { m_audioRate = rate; }
    int32_t GetAudioRate() const { return m_audioRate; }
    void SetVideoFormat(uint32_t compressionId, float editRate, videoFormat_t videoFormat);
    uint32_t GetCompressionId() const { return m_compressionId; }
    float GetEditRate() const { return m_editRate; }
    videoFormat_t GetVideoFormat() const { return m_videoFormat; }

protected:
    AMediaPrefs() = default;

private:
    int32_t m_audioRate = 0;
    uint32_t m_compressionId = 0;
    float m_editRate = 0.0f;
    videoFormat_t m_videoFormat = kVideoFormat_None;
};

// The preferences of a play that may render (precompute) effects.
class PrecompMediaPrefs : public AMediaPrefs {
public:
    static PrecompMediaPrefs* New() { return new PrecompMediaPrefs; }

private:
    PrecompMediaPrefs() = default;
};

// The attribute list for a play with an audio mix-down at `sampleRate`: a new
// list (owned by the caller) holding new precompute media preferences under
// "_MEDIA_PREFS"; each out-pointer that is not null receives what it names
// (the list and, borrowed from it, the preferences).
AAttrList* DetermineCorrectPlayContextForMixDown(AAttrList** list, AMediaPrefs** mediaPrefs,
                                                 PrecompMediaPrefs** precompPrefs,
                                                 int32_t sampleRate);

// The sample-rate conversion of a play's audio ("_AUDIO_SRATE_CVTR_PREFS"):
// the converter's quality, 3 (best) to 7 (fastest).
class AudioSRateConversionPrefs : public AObject {
public:
    static AudioSRateConversionPrefs* New(int32_t quality) {
        return new AudioSRateConversionPrefs(quality);
    }
    int32_t GetQuality() const { return m_quality; }

private:
    explicit AudioSRateConversionPrefs(int32_t quality) : m_quality(quality) {}
    int32_t m_quality;
};
