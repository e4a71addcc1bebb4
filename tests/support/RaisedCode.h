#pragma once

// The code of the XError that a call raises, or "" when it raises none.
//   EXPECT_EQ(qeltest::RaisedCode([&] { writer.Write(data, 10); }), "FILE_WRITE_FAILED");

#include <functional>
#include <string>

#include "core/XError.h"

namespace qeltest {

inline std::string RaisedCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const XError& e) {
        return e.GetCode();
    }
    return "";
}

}  // namespace qeltest
