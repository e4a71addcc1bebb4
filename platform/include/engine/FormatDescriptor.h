#pragma once

// The engine's format descriptors: a media format as a tree of named fields,
// in the JSON text that writer plug-ins give (one object per descriptor; a
// list of formats is a JSON array of them).
//
// A field is named by the dotted path of its keys from the root, lower-case
// as the descriptor spells them ("descriptor.sampledwidth"); a decimal
// number in a path indexes an array ("descriptor.subdescriptors.0.
// avcsubdescriptor.avcmaximumbitrate"). How the stand-in reads a value:
//   integers: a JSON number (or a string of decimal digits) that fits the
//     requested width; signs, fractions and exponents do not;
//   rationals: "num/den" (a JSON string) with den > 0, or an integer (den 1);
//   labels (_nuxUID): "urn:smpte:ul:060e2b34.0401010d.04010202.03010000"
//     (the dots optional), a SMPTE label in byte order, read into AAF order.
// A read fails, and leaves its output untouched, when the field is missing or
// does not hold a value of that kind.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kov/CTNode.h"
#include "nux/NUXUID.h"

namespace FormatDescriptor {

class Wrapper {
public:
    // The descriptor of a JSON object's text. Any other text, and one nested
    // more than 64 objects and arrays deep, gives an empty descriptor (not
    // valid, without fields).
    explicit Wrapper(const std::u16string& text);
    ~Wrapper();
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    bool IsValid() const;

    // The kind of essence the descriptor is read as (1 picture); 0 until set.
    void SetDataDefinitionType(int32_t type) { m_dataDefinitionType = type; }
    int32_t GetDataDefinitionType() const { return m_dataDefinitionType; }

    bool GetField(const std::u16string& name, uint8_t& value) const;
    bool GetField(const std::u16string& name, uint32_t& value) const;
    bool GetField(const std::u16string& name, uint64_t& value) const;
    bool GetField(const std::u16string& name, codecs::rational_t& value) const;
    bool GetField(const std::u16string& name, _nuxUID& value) const;

    // The field name of an array element: name with its first "%d" replaced
    // by the index (name unchanged when it has none).
    static std::u16string FieldNameToArrayField(const std::u16string& name, uint32_t index);

    struct Tree;
    explicit Wrapper(std::unique_ptr<Tree> tree);

private:
    std::unique_ptr<Tree> m_tree;
    int32_t m_dataDefinitionType = 0;
};

// Appends one descriptor per element of a JSON array to descriptors, in
// order. False when the text is not a JSON array (or nests more than 64
// deep), or when some element is not an object (those elements are left out,
// the others kept).
bool JsonArrayToFD(const std::u16string& text, std::vector<std::shared_ptr<Wrapper>>& descriptors);

namespace Helpers {

// The MXF frame layout byte of the descriptor ("descriptor.framelayout", any
// byte value; 0 full frame, 1 separate fields, 2 single field, 3 mixed
// fields, 4 segmented frame). False, with layout untouched, without one.
bool GetFrameLayout(const Wrapper& fd, uint8_t& layout);

// The frame rate of pictures sampled at sampleRate in frameLayout (a layout
// of engine/FrameLayout.h): separate fields are sampled one field at a time,
// at twice the frame rate; in every other layout a sample is a frame. 0/1
// when half the rate does not fit 32 bits.
codecs::rational_t sampleRateToFrameRate(codecs::rational_t sampleRate, uint32_t frameLayout);

// The engine's (legacy) compression id that a picture descriptor (data
// definition type 1) describes: the first compression of the engine's list
// whose essence coding label is "descriptor.compression", whose stored width
// is "descriptor.sampledwidth" and whose frame or field rate is
// "descriptor.samplerate" (each of the last two only when given). 0 for any
// other descriptor and when none matches.
uint32_t vcidFromFd(const Wrapper& fd);

}  // namespace Helpers

}  // namespace FormatDescriptor
