#pragma once

// A UTF-16 string literal of the component framework, handing out its text
// (the file-extension constants of the exports are such objects). Failures
// are raised as plain character strings.

#include "nux/INUXString.h"

class nuxUTF16LiteralToUTF16 {
public:
    explicit nuxUTF16LiteralToUTF16(nuxStringLiteralRef rhs);

    const char16_t* GetUTF16() const;
    // Takes the text from the literal when it is not taken yet.
    void ConvertStringRefToUTF16();

private:
    nuxStringLiteralRef mStrngRef = nullptr;
    const char16_t* mUTF16 = nullptr;
};
