#include "app/UpdateDocument.h"

namespace quorin
{
namespace
{
constexpr int kMaxNesting = 64;
constexpr int kMaxIntegerDigits = 18;  // 10^18 - 1 still fits a signed 64-bit integer
constexpr int kMaxExponentDigits = 9;  // 10^9 - 1 still fits an int

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isStrictUtf8 (const juce::uint8* p, size_t size)
{
    size_t i = 0;
    while (i < size)
    {
        const auto b = p[i];
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        juce::uint8 low = 0x80, high = 0xbf;
        if (b >= 0xc2 && b <= 0xdf)
            extra = 1;
        else if (b == 0xe0)
            extra = 2, low = 0xa0;
        else if (b == 0xed)
            extra = 2, high = 0x9f;
        else if (b >= 0xe1 && b <= 0xef)
            extra = 2;
        else if (b == 0xf0)
            extra = 3, low = 0x90;
        else if (b >= 0xf1 && b <= 0xf3)
            extra = 3;
        else if (b == 0xf4)
            extra = 3, high = 0x8f;
        else
            return false;

        if (size - i <= (size_t) extra)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((p[i + (size_t) k] & 0xc0) != 0x80)
                return false;
        i += (size_t) extra + 1;
    }
    return true;
}

bool isDigit (juce::uint8 c) { return c >= '0' && c <= '9'; }

// The text of a value as the version document means it: objects and arrays have none (their
// text form would be an address in memory); everything else reads through its text form.
juce::String valueText (const juce::var& v)
{
    if (v.isObject() || v.isArray())
        return {};
    return v.toString().trim();
}
} // namespace

juce::MemoryBlock readVersionDocument (juce::InputStream& stream, const std::function<bool()>& shouldStop)
{
    juce::MemoryBlock body;
    juce::HeapBlock<char> chunk (kVersionDocumentChunkBytes);
    while (! shouldStop())
    {
        const int n = stream.read (chunk.get(), kVersionDocumentChunkBytes);
        if (n <= 0)
            break;
        body.append (chunk.get(), (size_t) n);
        if (body.getSize() > (size_t) kMaxVersionDocumentBytes)
            break;
    }
    return body;
}

bool isSafeJson (const juce::MemoryBlock& body)
{
    const auto* p = static_cast<const juce::uint8*> (body.getData());
    const auto size = body.getSize();
    if (! isStrictUtf8 (p, size))
        return false;

    int depth = 0;
    juce::uint8 quote = 0; // the quote that opened the string we are in, or 0 outside strings
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = p[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i; // the escaped character never ends the string
            else if (c == quote)
                quote = 0;
            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxNesting)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            depth = std::max (0, depth - 1);
        }
        else if (isDigit (c))
        {
            // Which part of a number this run of digits is decides what the parser does with it.
            const auto before = i > 0 ? p[i - 1] : 0;
            const auto twoBefore = i > 1 ? p[i - 2] : 0;
            const bool fraction = before == '.';
            const bool exponent = before == 'e' || before == 'E'
                                  || ((before == '+' || before == '-') && (twoBefore == 'e' || twoBefore == 'E'));
            size_t end = i;
            while (end < size && isDigit (p[end]))
                ++end;
            const auto digits = end - i;
            if (! fraction && digits > (size_t) (exponent ? kMaxExponentDigits : kMaxIntegerDigits))
                return false;
            i = end - 1;
        }
    }
    return true;
}

VersionEntry readVersionEntry (const juce::MemoryBlock& body, const juce::String& productKey)
{
    if (body.isEmpty() || ! isSafeJson (body))
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (body.getData()), (int) body.getSize());
    const auto document = juce::JSON::parse (text);
    const auto& entry = document[juce::Identifier (productKey)];
    return { valueText (entry["version"]), valueText (entry["download"]) };
}
} // namespace quorin
