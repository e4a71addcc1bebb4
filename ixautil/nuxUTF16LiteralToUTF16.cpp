/*
 * Takes the literal's pointer as the text without copying characters, so the literal must outlive
 * this object. The constructor converts at once, and a repeated conversion changes nothing.
 */
#include "ixautil/nuxUTF16LiteralToUTF16.h"

nuxUTF16LiteralToUTF16::nuxUTF16LiteralToUTF16(nuxStringLiteralRef rhs) {
    if (!rhs) {
        throw "nuxUTF16LiteralToUTF16::nuxUTF16LiteralToUTF16(nuxStringLiteralRef rhs) failed "
              "with rhs == 0!";
    }
    mStrngRef = rhs;
    ConvertStringRefToUTF16();
}

const char16_t* nuxUTF16LiteralToUTF16::GetUTF16() const {
    if (!mUTF16) throw "nuxUTF16LiteralToUTF16: mUTF16 was NULL!";
    return mUTF16;
}

void nuxUTF16LiteralToUTF16::ConvertStringRefToUTF16() {
    if (mUTF16) return;
    if (!mStrngRef)
        throw "nuxUTF16LiteralToUTF16::ConvertStringRefToUTF16 failed with mStrngRef == 0!";
    mUTF16 = mStrngRef;
}
