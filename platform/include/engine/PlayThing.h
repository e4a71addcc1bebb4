#pragma once

// A node of the play graph as a strategy sees it while it negotiates the
// picture it wants: it offers an attribute with a value (QEL::kAttr...), and the
// node answers whether it can produce it. For some attributes (the frame
// layout) the node writes its own value back.

#include <cstdint>

class PlayThing {
public:
    virtual ~PlayThing() = default;
    virtual bool CanUProduce(uint32_t attributeId, void* value) = 0;
    // The node's own value of an attribute (the compression id 0x10200000 and
    // video format 0x31800000 of the media it plays); false when it has none.
    virtual bool GetValue(uint32_t attributeId, void* value) { return false; }
    // The compression id of the media as it is stored (0: none known).
    virtual uint32_t GetRawVCID() { return 0; }
};
