#pragma once

// The error of the codec-toolkit helpers: a failed check with its result code.
// Its text names where the check sits: "<function>, <file>:<line> -> <check>".

#include <cstdint>
#include <stdexcept>
#include <string>

class KOVException : public std::logic_error {
public:
    KOVException(const std::string& expression, int32_t result, const char* file, int32_t line,
                 const char* function);
    KOVException(const KOVException&) = default;
    KOVException& operator=(const KOVException&) = default;
    ~KOVException() override;

    const char* what() const noexcept override;
    virtual int32_t Result() const noexcept;

private:
    int32_t m_result;
    std::string m_message;
};
