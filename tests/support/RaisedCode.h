#pragma once

// What a call raises: the code of the XError it raises, "" when it raises
// none; or, for code that throws result codes as integers, the int32_t it
// throws, 0 when it throws none.
//   EXPECT_EQ(qeltest::RaisedCode([&] { writer.Write(data, 10); }), "FILE_WRITE_FAILED");
//   EXPECT_EQ(qeltest::RaisedCode<int32_t>([] { IXA::IXAString("a"); }), NUX_E_OUTOFMEMORY);

#include <string>
#include <type_traits>

#include "core/XError.h"

namespace qeltest {

template <class Thrown = XError, class Body>
auto RaisedCode(Body&& body) {
    if constexpr (std::is_same_v<Thrown, XError>) {
        try {
            body();
        } catch (const XError& e) {
            return std::string(e.GetCode());
        }
        return std::string();
    } else {
        try {
            body();
        } catch (Thrown code) {
            return code;
        }
        return Thrown{};
    }
}

}  // namespace qeltest
