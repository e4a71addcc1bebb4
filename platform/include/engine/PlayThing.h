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
};
