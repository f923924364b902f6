#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#ifndef VELMORA_SITE_HOST
#error "VELMORA_SITE_HOST must be defined by the build (the host name of the maker's web site)"
#endif

namespace velmora
{
// The maker's web site: the update check asks it for the newest version, and the manual lives
// there. Set at build time (CMake's VELMORA_SITE_HOST).
inline constexpr const char* siteHost = VELMORA_SITE_HOST;

// The manual's page on the maker's site, the same for both editions.
juce::String manualAddress();

// The parts of an absolute web address that decide where a request goes.
struct WebOrigin
{
    juce::String scheme; // lower case
    juce::String host;   // lower case
    int port = 0;        // the scheme's own port when the address names none
};

// Reads "scheme://host[:port]..." strictly: no user name or password, a plain host name or IPv4
// address, a decimal port. Refuses anything else, including relative addresses.
std::optional<WebOrigin> parseWebOrigin (const juce::String& address);

// True when host is domain itself or a name under it ("dl.example.com" under "example.com").
bool isSameOrSubdomain (const juce::String& host, const juce::String& domain);

// Text that may go to the browser or into a request without any chance of being read as more than
// one word or of reaching a shell: at most 2048 characters, none of them white space, a control
// character, a quote, a backslash, a backtick or a dollar sign.
bool hasOnlyPlainAddressCharacters (const juce::String& address);

// The server's download address when it is an https address on the maker's site (or under it);
// empty otherwise, so that nothing else is ever opened from what the server sent.
juce::String checkedDownloadAddress (const juce::String& address);
} // namespace velmora
