#pragma once

#include <charconv>
#include <cstddef>
#include <string_view>

#include <zelkutil/zelkutil.h>

namespace zelk::detail {

// Plain signed decimal, as TStr::arg gives it for "%1" with width 0 and
// base 10, formatted on the stack.
class Decimal {
public:
    explicit Decimal(long value)
    {
        mSize = static_cast<std::size_t>(std::to_chars(mDigits, mDigits + sizeof mDigits, value).ptr - mDigits);
    }
    std::string_view text() const { return std::string_view(mDigits, mSize); }

private:
    char mDigits[24];
    std::size_t mSize;
};

inline TStr decimalText(long value)
{
    const Decimal digits(value);
    return TStr::fromUtf8(digits.text().data(), digits.text().size());
}

}  // namespace zelk::detail
