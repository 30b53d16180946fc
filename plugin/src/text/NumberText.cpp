#include "qv/plugin/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace qv::room
{
namespace
{
    // Whether a number that from_chars found out of range is too large (rather than too
    // small): its decimal magnitude, from the first significant digit and the exponent.
    bool tooLarge (std::string_view s)
    {
        size_t i = 0;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        int64_t magnitude = 0;
        bool seenPoint = false, seenDigit = false;
        for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i)
        {
            if (s[i] == '.')
                seenPoint = true;
            else if (s[i] != '0' || seenDigit)
            {
                if (! seenDigit)
                    magnitude = seenPoint ? magnitude - 1 : 0;
                seenDigit = true;
                if (! seenPoint)
                    ++magnitude;
            }
            else if (seenPoint)
                --magnitude; // a zero between the point and the first significant digit
        }
        int64_t exponent = 0;
        if (i < s.size())
        {
            ++i;
            const bool negative = i < s.size() && s[i] == '-';
            if (i < s.size() && (s[i] == '+' || s[i] == '-'))
                ++i;
            for (; i < s.size(); ++i)
                exponent = std::min<int64_t> (exponent * 10 + (s[i] - '0'), int64_t { 1 } << 40);
            exponent = negative ? -exponent : exponent;
        }
        return magnitude + exponent > 0;
    }
} // namespace

std::optional<double> readNumber (const juce::String& raw)
{
    const std::string s = raw.trim().toStdString();
    const char* first = s.data();
    const char* const last = s.data() + s.size();
    // from_chars takes no leading plus; a sign after it stays an error.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '+' && first[1] != '-')
        ++first;
    if (first == last)
        return std::nullopt;

    double v = 0.0;
    const auto [end, ec] = std::from_chars (first, last, v, std::chars_format::general);
    if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    if (ec == std::errc::result_out_of_range)
    {
        const bool negative = *first == '-';
        if (tooLarge ({ first, static_cast<size_t> (last - first) }))
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return negative ? -0.0 : 0.0;
    }
    if (std::isnan (v))
        return std::nullopt;
    return v;
}
} // namespace qv::room
