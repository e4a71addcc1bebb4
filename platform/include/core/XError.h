#pragma once

// The core library's error object.
//
// An XError carries a code ("BASE_USER_ABORT", "CORE_UNABLE_TO_DO") or a whole
// message text, typed parameters and, optionally, the error it was raised
// from (its chain). It is a value: copying copies the chain.
//
//   +XError("CORE_UNABLE_TO_DO")
//        .AddParam("str className", "Exporter")
//        .AddParam("int32 unableValue", 0);      // raises (throws the XError)
//
//   catch (const XError& e) { if (e.FindCode("BASE_USER_ABORT")) ...; xraisexerror(e); }
//
// A parameter is written as one string "<type> <name>" ("str what",
// "int32 unableValue", "ptr val", "u_int aspectRatio"); its value is kept as
// text. An empty XError (default constructed) holds no error.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct XErrorParam {
    std::string spec;   // "str what"
    std::string value;  // the value as text
};

class XError {
public:
    XError() = default;
    explicit XError(std::string code);
    // An error raised because of `cause`: the cause becomes the chain's next link.
    XError(std::string code, const XError& cause);

    XError(const XError& other);
    XError& operator=(const XError& other);
    XError(XError&&) noexcept = default;
    XError& operator=(XError&&) noexcept = default;
    ~XError();

    bool IsEmpty() const { return m_code.empty(); }
    const std::string& GetCode() const { return m_code; }

    // Parameters, in the order added. Values: strings as given (null as
    // "(null)"), integers in decimal, pointers in hexadecimal.
    XError& AddParam(std::string_view spec, const char* value);
    XError& AddParam(std::string_view spec, std::string_view value);
    XError& AddParam(std::string_view spec, int32_t value);
    XError& AddParam(std::string_view spec, uint32_t value);
    XError& AddParam(std::string_view spec, int64_t value);
    XError& AddParam(std::string_view spec, uint64_t value);  // also size_t
    XError& AddParam(std::string_view spec, const void* value);
    const std::vector<XErrorParam>& GetParams() const { return m_params; }
    // The value of the parameter with exactly this spec ("str what"), or null.
    const std::string* FindParam(std::string_view spec) const;

    // Appends `cause` (and its chain) at the end of this error's chain.
    XError& Chain(const XError& cause);
    const XError* GetNext() const { return m_next.get(); }

    // True when this error or any error down its chain has this code.
    bool FindCode(std::string_view code) const;

    // The error as text: the code followed by its parameters in parentheses
    // ("CORE_UNABLE_TO_DO (className=Exporter, unableValue=0)"); the chain's
    // links follow on their own lines unless topLevelOnly.
    std::string ExpandText(bool topLevelOnly = true) const;
    // The same into a fixed buffer: at most 255 bytes, always terminated, cut
    // only between characters (never inside a UTF-8 sequence).
    void ExpandString(char (&buffer)[256], bool topLevelOnly = true) const;

private:
    std::string m_code;
    std::vector<XErrorParam> m_params;
    std::unique_ptr<XError> m_next;
};

// Raises the error: `+XError("BASE_USER_ABORT");`
[[noreturn]] void operator+(const XError& error);

// Raises a kept error again (after clean-up).
[[noreturn]] void xraisexerror(const XError& error);

// Installs an error as the core library's current exception for a scope
// (while clean-up code runs after a caught error). Scopes nest per thread.
class StSetCurrentException {
public:
    explicit StSetCurrentException(const XError& error);
    ~StSetCurrentException();
    StSetCurrentException(const StSetCurrentException&) = delete;
    StSetCurrentException& operator=(const StSetCurrentException&) = delete;

    // The innermost installed error of the calling thread, or null.
    static const XError* Current();

private:
    const XError* m_previous;
};
