/*
 * Guards and converts the processor's saved state. Host bytes enter through readStateXml, which
 * scans the XML text for nesting depth before the framework parses it. The other functions work on
 * a parsed XmlElement or a ValueTree: they serve the migration of older parameter ids, replace
 * numbers a float parameter cannot hold, and move an FM SysEx bank and a single voice through
 * Base64 properties.
 */
#include "processor/ProcessorStateFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace velmora
{
namespace
{
const juce::Identifier idAttribute ("id");
const juce::Identifier valueAttribute ("value");
// Property names in the stored state; renaming one makes states saved under the old name lose that
// property.
const juce::Identifier fmBankProperty ("dx_bank");
const juce::Identifier fmBankNameProperty ("dx_bank_name");
const juce::Identifier fmVoiceProperty ("dx_voice");

// The framework's binary block: a magic number and the text length, then the XML text.
constexpr int kBinaryHeaderBytes = 8;
} // namespace

bool nestsDeeperThan (const char* text, std::size_t length, int limit)
{
    // Scan cursor shared by reference with both lambdas, so skipPast moves the same position the
    // loop reads.
    std::size_t i = 0;
    const auto startsWith = [&] (const char* prefix)
    {
        const auto n = std::strlen (prefix);
        // Only called while i < length, so the subtraction cannot wrap; a prefix that would run
        // past the end does not match.
        return length - i >= n && std::memcmp (text + i, prefix, n) == 0;
    };
    const auto skipPast = [&] (const char* terminator)
    {
        const auto n = std::strlen (terminator);
        const auto* found = std::search (text + i, text + length, terminator, terminator + n);
        // A missing terminator consumes the rest of the text, so nothing after an unterminated
        // comment or section is counted.
        i = found == text + length ? length : static_cast<std::size_t> (found - text) + n;
    };

    int depth = 0;
    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
        }
        else if (startsWith ("<!--"))
        {
            // A comment is skipped whole, so markup inside it never counts; these special forms
            // are tested before the last branch, which would otherwise count them as opening tags.
            skipPast ("-->");
        }
        else if (startsWith ("<![CDATA["))
        {
            skipPast ("]]>");
        }
        else if (startsWith ("<?"))
        {
            // The framework skips a processing instruction (the XML declaration too) to its "?>",
            // quotes or not, so a stray quote in one must not hide what follows.
            skipPast ("?>");
        }
        else if (startsWith ("<!DOCTYPE"))
        {
            // It ends a document type declaration where the angle brackets balance, again
            // without regard to quotes.
            for (int open = 0; i < length; ++i)
            {
                // open counts the declaration's own '<' too, so <!DOCTYPE a [<!ENTITY x 'y'>]>
                // goes 1, 2, back to 1 at the entity's '>', and ends at the last '>' where it
                // reaches 0.
                if (text[i] == '<')
                    ++open;
                else if (text[i] == '>' && --open == 0)
                {
                    ++i;
                    break;
                }
            }
        }
        else if (startsWith ("</"))
        {
            // Floored at zero so surplus closing tags cannot offset later openings and let a deep
            // nest pass.
            depth = std::max (0, depth - 1);
            skipPast (">");
        }
        else
        {
            // The level is counted before the tag's end is found, so with limit 256 the 257th open
            // tag returns true at once, even in truncated text.
            if (++depth > limit)
                return true;
            // Walks to the tag's '>', jumping over quoted attribute values so a '>' or "/>" inside
            // quotes does not end the tag.
            for (++i; i < length && text[i] != '>'; ++i)
            {
                if (text[i] == '"' || text[i] == '\'')
                {
                    const char quote = text[i];
                    while (++i < length && text[i] != quote)
                    {
                    }
                }
                else if (text[i] == '/' && i + 1 < length && text[i + 1] == '>')
                {
                    // A self-closing tag gives its level back; the next step reaches its '>' and
                    // ends the loop.
                    depth = std::max (0, depth - 1);
                }
            }
            ++i;
        }
    }
    return false;
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kBinaryHeaderBytes)
        return {};
    const auto* text = static_cast<const char*> (data) + kBinaryHeaderBytes;
    // The scan covers every byte after the header, not the length the header states, and runs
    // before the framework's parser, whose recursion the limit protects.
    if (nestsDeeperThan (text, static_cast<std::size_t> (sizeInBytes - kBinaryHeaderBytes), kMaxStateXmlDepth))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

PropertyReader statePropertyReader (const juce::XmlElement& state)
{
    return [&state] (const juce::String& id) -> juce::var
    {
        // The first child with a matching id wins; later duplicates are ignored, and each call
        // walks the children again.
        for (const auto* child : state.getChildIterator())
            if (child->getStringAttribute (idAttribute) == id)
                return child->getDoubleAttribute (valueAttribute, 0.0);
        return {};
    };
}

const juce::StringArray& legacyParameterIds()
{
    static const juce::StringArray ids{
        "fx_ph_on",     "fx_ph_mode",     "fx_tr_mode",    "fx_tr_on",       "fx_tr_div",    "fx_tr_depth",
        "fx_tr_shape",  "fx_tr_width",    "fx_tr_mix",     "fx_rv_shimmer",  "fx_tx_verb",   "fx_tx_fb",
        "fx_sh_on",     "fx_sh_mix",      "fx_st_on",      "fx_st_model",    "fx_st_pos",    "fx_st_space",
        "fx_st_input",  "fx_st_follow",   "fx_wp_carrier", "fx_wp_ratio",    "out_drive",    "fx_pl_mode",
        "fx_dl_shape",  "fx_dl_pitch",    "fx_dl_div",     "fx_dl_pp",       "fx_dl_damp",   "fx_dl_mode",
        "fx_rv_engine", "fx_rv_width",    "body_mode",     "reso_structure", "reso_bright",  "reso_damp",
        "reso_pos",     "reso_mix",       "fx_wp_on",      "fx_wp_algo",     "fx_wp_timbre", "fx_wp_drive",
        "fx_wp_mix",    "fx_st_geometry", "fx_st_bright",  "fx_st_damp",     "fx_st_mix",    "sub_follow",
        "fx_sw_mode",   "fx_ch_mode",     "fx_ch_rate",    "fx_ch_spread",   "fx_ch_tone",   "fx_ph_notch",
        "fx_ph_mix",    "fx_cr_mode",     "fx_cr_bits",    "fx_cr_rate",     "fx_cr_wobble", "fx_cr_hiss",
        "fx_cr_tone",   "fx_sh_fb"};
    return ids;
}

void removeLegacyParameterEntries (juce::ValueTree& state)
{
    // One pass over the state's few hundred entries: a pass per legacy id took over a third of a
    // whole restore.
    static const std::set<juce::String> legacy (legacyParameterIds().begin(), legacyParameterIds().end());
    // Counts down from the last child so removing child i leaves the indices still to visit
    // unchanged.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (legacy.count (state.getChild (i).getProperty (idAttribute).toString()) > 0)
            state.removeChild (i, nullptr);
}

void resetNonFiniteParameterValues (juce::XmlElement& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* child : state.getChildIterator())
    {
        if (!child->hasAttribute (valueAttribute))
            continue;
        // A value beyond the float range is as unusable as a NaN once the parameter narrows it.
        const double value = child->getDoubleAttribute (valueAttribute);
        // For example 1e39 is finite but beyond float's range of about 3.4e38, so it is reset,
        // while 3e38 is kept.
        if (std::isfinite (value) && std::abs (value) <= std::numeric_limits<float>::max())
            continue;
        // Unknown ids are left alone; a known one gets its normalised default converted back to
        // the parameter's own range.
        if (auto* parameter = parameters.getParameter (child->getStringAttribute (idAttribute)))
            child->setAttribute (valueAttribute, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}

std::optional<double> finiteStateNumber (const juce::var& value)
{
    double number = 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble())
        number = (double) value;
    else if (value.isString())
    {
        // Blanks around the text are trimmed, and strtod must consume every remaining character: "
        // 1.5 " gives 1.5, while "1.5x" and "x" give nothing.
        const auto text = value.toString().trim();
        if (text.isEmpty())
            return std::nullopt;
        const char* start = text.toRawUTF8();
        char* end = nullptr;
        number = std::strtod (start, &end);
        if (end == start || *end != 0)
            return std::nullopt;
    }
    else
        return std::nullopt;
    // Rejects NaN and infinity from either branch, including text such as "1e999" that strtod
    // turns into infinity.
    if (!std::isfinite (number))
        return std::nullopt;
    return number;
}

bool readFmBankProperties (const juce::ValueTree& state, FmBank& bank)
{
    const auto text = state.getProperty (fmBankProperty).toString();
    if (text.isEmpty())
        return false;
    juce::MemoryOutputStream decoded;
    if (!juce::Base64::convertFromBase64 (decoded, text) || !bank.loadSysex (decoded.getData(), decoded.getDataSize()))
        return false;
    // A bank saved without a name is called "bank".
    bank.name = state.getProperty (fmBankNameProperty, "bank").toString();
    return true;
}

void writeFmBankProperties (juce::ValueTree& state, const FmBank& bank)
{
    state.setProperty (fmBankProperty, juce::Base64::toBase64 (bank.sysex.getData(), bank.sysex.getSize()), nullptr);
    state.setProperty (fmBankNameProperty, bank.name, nullptr);
}

std::optional<FmVoiceData> restoredFmVoice (const juce::ValueTree& state, const FmBank& bank, float dxPatch)
{
    FmVoiceData voice;
    if (fmVoiceFromBase64 (state.getProperty (fmVoiceProperty).toString(), voice))
        return voice;
    if (bank.count < 1)
        return std::nullopt;
    // Highest selectable index, bounded by both the bank's count and kFmBankVoices. With a count
    // of 5, last is 4: dxPatch 2.5 rounds away from zero to 3, 9.0 clamps to 4, and NaN or
    // infinity picks voice 0.
    const auto last = std::min (bank.count, kFmBankVoices) - 1;
    // Clamped before rounding, so that no value can overflow the conversion.
    const auto patch = std::isfinite (dxPatch) ? std::lround (std::clamp (dxPatch, 0.0f, (float)last)) : 0L;
    return bank.voices[static_cast<std::size_t> (patch)];
}
} // namespace velmora
