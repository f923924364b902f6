/*
 * Checks web addresses before anything is opened from them. parseWebOrigin splits off the scheme,
 * host and port and refuses anything outside a narrow form. isSameOrSubdomain compares host names,
 * and hasOnlyPlainAddressCharacters screens every character. checkedDownloadAddress chains all
 * three, so only an https address on siteHost or below it passes unchanged. manualAddress builds
 * the manual's page on that same host.
 */
#include "app/SiteAddress.h"

namespace velmora
{
namespace
{
constexpr int kMaxAddressLength = 2048;

int defaultPort (const juce::String& scheme)
{
    if (scheme == "https")
        return 443;
    if (scheme == "http")
        return 80;
    return 0;
}
} // namespace

juce::String manualAddress()
{
    return juce::String ("https://") + siteHost + "/docs/velmora.html";
}

std::optional<WebOrigin> parseWebOrigin (const juce::String& address)
{
    const int schemeEnd = address.indexOf ("://");
    // An address with no "://" gives -1 and one starting with it gives 0, so relative addresses
    // and empty schemes fail here.
    if (schemeEnd <= 0)
        return std::nullopt;

    WebOrigin origin;
    origin.scheme = address.substring (0, schemeEnd).toLowerCase();
    if (! origin.scheme.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789+-."))
        return std::nullopt;

    const auto rest = address.substring (schemeEnd + 3);
    const int authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

    // A user name or password could make the address look like it leads somewhere it does not.
    if (authority.containsChar ('@'))
        return std::nullopt;

    const int colon = authority.indexOfChar (':');
    origin.host = (colon < 0 ? authority : authority.substring (0, colon)).toLowerCase();
    if (origin.host.isEmpty() || origin.host.startsWithChar ('.') || origin.host.endsWithChar ('.')
        || origin.host.contains ("..") || ! origin.host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-."))
        return std::nullopt;

    if (colon < 0)
    {
        origin.port = defaultPort (origin.scheme);
    }
    else
    {
        const auto portText = authority.substring (colon + 1);
        // Allowing at most five digits keeps getIntValue within int range; 0 and values above
        // 65535 are then refused below.
        if (portText.isEmpty() || portText.length() > 5 || ! portText.containsOnly ("0123456789"))
            return std::nullopt;
        origin.port = portText.getIntValue();
        if (origin.port < 1 || origin.port > 65535)
            return std::nullopt;
    }
    return origin;
}

bool isSameOrSubdomain (const juce::String& host, const juce::String& domain)
{
    const auto h = host.toLowerCase();
    const auto d = domain.toLowerCase();
    if (d.isEmpty())
        return false;
    // The leading dot keeps "notexample.com" from matching "example.com".
    return h == d || h.endsWith ("." + d);
}

bool hasOnlyPlainAddressCharacters (const juce::String& address)
{
    if (address.isEmpty() || address.length() > kMaxAddressLength)
        return false;
    for (auto c : address)
    {
        if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || juce::CharacterFunctions::isWhitespace (c))
            return false;
        if (c == '"' || c == '\'' || c == '\\' || c == '`' || c == '$')
            return false;
    }
    return true;
}

juce::String checkedDownloadAddress (const juce::String& address)
{
    if (! hasOnlyPlainAddressCharacters (address))
        return {};
    const auto origin = parseWebOrigin (address);
    if (! origin || origin->scheme != "https" || ! address.startsWith ("https://")
        || ! isSameOrSubdomain (origin->host, siteHost))
        return {};
    return address;
}
} // namespace velmora
