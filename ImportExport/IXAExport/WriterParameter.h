#pragma once

// Reads a writer plug-in's parameters one at a time: each Read gives back the
// value read before. A fixed-size value is taken as raw bytes of its size
// (checked); a typed value through the typed value readers.

#include <cstdint>

#include "ixa/IXAMediaWriter.h"
#include "nux/INUXValue.h"
#include "nux/NUXPtr.h"

#include "ixautil/NUXValueGetter.h"

class WriterParameter {
public:
    // A null writer makes every Read throw NUX_E_NULLOBJECT.
    explicit WriterParameter(const NUXPtr<IXA::IMediaWriter>& writer) : m_writer(writer) {}

    // False when the writer answers no such parameter.
    bool Read(const _nuxUID& parameter);

    // The value as 4 or 16 raw bytes; a value of another size fails the
    // assertion "sizeof(T) == m_pValue->GetSize()". A null value throws
    // NUX_E_NULLOBJECT.
    uint32_t Fixed32() const;
    _nuxUID Fixed16() const;
    NUXValueGetter Typed() const { return NUXValueGetter(m_pValue.Get()); }

private:
    const uint8_t* FixedBytes(uint32_t size) const;

    const NUXPtr<IXA::IMediaWriter>& m_writer;
    NUXPtr<INUXValue> m_pValue;
};
