/*
 * Builds the message once, in the constructor, and keeps it beside the result code.
 */
#include "kovhelpers/KOVException.h"

namespace {

// A null function or file becomes an empty text, as std::string must not be given a null pointer.
std::string Compose(const std::string& expression, const char* file, int32_t line,
                    const char* function) {
    return std::string(function ? function : "") + ", " + (file ? file : "") + ":" +
           std::to_string(line) + " -> " + expression;
}

}  // namespace

// The base's what() is named in full: a plain call would reach the override, which reads m_message
// before it is constructed.
KOVException::KOVException(const std::string& expression, int32_t result, const char* file,
                           int32_t line, const char* function)
    : std::logic_error(Compose(expression, file, line, function)),
      m_result(result),
      m_message(std::logic_error::what()) {}

KOVException::~KOVException() = default;

const char* KOVException::what() const noexcept { return m_message.c_str(); }

int32_t KOVException::Result() const noexcept { return m_result; }
