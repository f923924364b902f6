/*
 * Carries values from older saved sounds into the current parameter layout.
 * migrateLegacyParameters runs one Migration, which reads old properties through LegacySource and
 * writes plain values into the parameter state. Most steps run only when the new parameter is
 * absent from the source and an old one present, so a sound saved in the new layout is left alone;
 * dirt and the texture remap always run, stringPitch whenever fx_wp_ratio is present. The order
 * matters: dirtCrush may overwrite the drive that dirt wrote.
 */
#include "parameters/LegacyMigration.h"

#include "parameters/ParameterWrites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace velmora
{
namespace
{
// The legacy values of one source, read the three ways older files are read: present or not, as
// a whole number, as a switch. A value that is no finite number is taken as absent, so a
// damaged file can never put one into a parameter.
class LegacySource
{
public:
    explicit LegacySource (const PropertyReader& r) : reader (r) {}

    std::optional<double> value (const char* id) const
    {
        // A void var means the property is missing or, from soundPropertyReader, the id was empty.
        const auto v = reader (id);
        if (v.isVoid())
            return std::nullopt;
        const auto number = static_cast<double> (v);
        if (!std::isfinite (number))
            return std::nullopt;
        return number;
    }

    bool has (const char* id) const { return value (id).has_value(); }
    bool absent (const char* id) const { return !has (id); }
    double number (const char* id, double defaultValue = 0.0) const
    {
        // Rounds the value or the default, so a missing id with default 2.4 gives 2; callers
        // therefore compare whole numbers.
        return std::round (value (id).value_or (defaultValue));
    }
    // Compares the unrounded value: 0.7 counts as on, 0.5 and a missing property as off.
    bool isOn (const char* id) const { return value (id).value_or (0.0) > 0.5; }

private:
    const PropertyReader& reader;
};

class Migration
{
public:
    Migration (juce::AudioProcessorValueTreeState& s, const PropertyReader& r) : state (s), reader (r), old (r) {}

    void run()
    {
        // Mode 1 becomes 0 and 3 becomes 2; neither target is a source, so no value moves twice.
        remapTextureMode (state, 1, 0);
        remapTextureMode (state, 3, 2);
        if (old.absent ("fx_sw_voicing"))
            swirl();
        if (old.absent ("fx_du_on"))
            duck();
        if (old.absent ("fx_dl_sync") && old.has ("fx_dl_div"))
            echo();
        if (old.absent ("fx_rv_smear") && old.has ("fx_rv_engine"))
            space();
        // Old follow amounts map to 0..5 strings by twentieths: 50 gives 2.5, rounded away from
        // zero to 3.
        if (old.absent ("sub_strings") && old.has ("sub_follow"))
            write ("sub_strings", std::clamp (std::round (old.number ("sub_follow") / 20.0), 0.0, 5.0));
        if (old.absent ("st_body"))
            stringResonator();
        if (old.has ("fx_wp_ratio"))
            stringPitch();
        dirt();
        if (old.absent ("fx_cr_crush") && old.has ("fx_cr_mode"))
            dirtCrush();
    }

private:
    // Every value is brought near the parameter ranges before it is narrowed to float, so a huge
    // legacy number cannot overflow on the way; the parameter then snaps it into its range.
    void write (const char* id, double value)
    {
        setParameterPlain (state, id, static_cast<float> (std::clamp (value, -1.0e6, 1.0e6)));
    }

    // Phaser, chorus and flanger were separate effects once; now one swirl with a voicing.
    void swirl()
    {
        int mode = 0; // 0 chorus, 1 chorus with depth, 2 phaser, 3 flanger
        if (old.has ("fx_sw_mode"))
            mode = static_cast<int> (std::clamp (old.number ("fx_sw_mode"), 0.0, 3.0));
        else if (old.isOn ("fx_ph_on"))
        {
            const double m = old.number ("fx_ph_mode");
            // Old phaser mode 0 or below gives the phaser, 1 or above the flanger; a phaser that
            // is on wins over the chorus.
            mode = m < 0.0 ? 2 : m <= 1.0 ? static_cast<int> (m) + 2 : 3;
        }
        else if (old.isOn ("fx_ch_on"))
            mode = readLegacyInt (reader, "fx_ch_mode", 0) != 0 ? 1 : 0;

        // The swirl is switched by fx_ch_on, so an old phaser turns it on too.
        if (old.isOn ("fx_ph_on") || old.isOn ("fx_ch_on"))
            write ("fx_ch_on", 1.0);
        write ("fx_sw_voicing", mode == 3 ? 1.0 : 0.0);
        if (mode >= 2)
        {
            write ("fx_ch_depth", 0.0);
            if (old.absent ("fx_ph_depth"))
                write ("fx_ph_depth", 70.0);
            if (old.has ("fx_ph_mix"))
                write ("fx_ch_mix", std::clamp (old.number ("fx_ph_mix"), 0.0, 100.0));
        }
        else
        {
            // Chorus voicings drop the phaser depth; plain chorus keeps the chorus depth the state
            // already has.
            write ("fx_ph_depth", 0.0);
            if (mode == 1)
                write ("fx_ch_depth", 50.0);
        }
    }

    // The pulse and the tremolo's beat-following modes became the duck.
    void duck()
    {
        // Two old layouts: pulse settings alone, or the mode selector fx_pl_mode; with neither,
        // the duck is not written.
        if (old.absent ("fx_pl_mode") && old.has ("fx_pu_on"))
        {
            write ("fx_du_on", old.isOn ("fx_pu_on") ? 1.0 : 0.0);
            write ("fx_du_follow", std::clamp (old.number ("fx_pu_mode"), 0.0, 1.0));
            write ("fx_du_div", std::clamp (readLegacyInt (reader, "fx_pu_div", 2), 0, 7));
        }
        else if (old.has ("fx_pl_mode"))
        {
            const double mode = std::clamp (old.number ("fx_pl_mode"), 0.0, 3.0);
            // Modes 0 and 1 leave the duck off; 2 and 3 give follow 0 and 1.
            if (mode < 2.0)
                write ("fx_du_on", 0.0);
            else
            {
                write ("fx_du_on", old.isOn ("fx_tr_on") ? 1.0 : 0.0);
                write ("fx_du_follow", mode - 2.0);
                write ("fx_du_div", std::clamp (old.number ("fx_tr_div", 2.0), 0.0, 7.0));
            }
        }
    }

    void echo()
    {
        // The old divisions in beats, in choice order; their time is taken at 120 BPM.
        constexpr std::array<double, 8> divisionBeats{2.0, 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25};
        const auto index = static_cast<std::size_t> (std::clamp (old.number ("fx_dl_div"), 0.0, 7.0));
        write ("fx_dl_sync", static_cast<double> (index) + 1.0);
        // A beat lasts 0.5 s at 120 BPM; e.g. division 2 is 1.5 beats, so time 0.75 with sync 3.
        write ("fx_dl_time", divisionBeats[index] * 0.5);
        if (old.has ("fx_dl_pp"))
            write ("fx_dl_width", old.isOn ("fx_dl_pp") ? 100.0 : 0.0);
        write ("fx_dl_wow",
               old.number ("fx_dl_mode") < 1.0 ? 0.0 : std::clamp (old.number ("fx_dl_wow", 25.0), 0.0, 100.0));
    }

    void space()
    {
        const double engine = old.number ("fx_rv_engine");
        // Engine 0 or below gives 20, 1 gives 35, 2 gives 10 and any rounded value above 2 gives
        // 90.
        write ("fx_rv_smear", engine <= 0.0 ? 20.0 : engine == 1.0 ? 35.0 : engine == 2.0 ? 10.0 : 90.0);
    }

    // The body resonator, the string stage and the waveshaper became one string resonator.
    void stringResonator()
    {
        const bool resoOn = old.isOn ("reso_on");
        const bool stageOn = old.isOn ("fx_st_on");
        const double bodyMode = old.number ("body_mode");
        const bool struck = stageOn || (resoOn && bodyMode > 0.0);

        double body = 0.0;
        double strike = 0.0;
        int model = 0;
        // Only the plain body resonator keeps its own mix and model; old models 0 and 2 become 0,
        // the rest 3.
        if (resoOn && bodyMode == 0.0 && !stageOn)
        {
            body = old.number ("reso_mix", 50.0);
            const double oldModel = old.number ("reso_model");
            model = (oldModel == 0.0 || oldModel == 2.0) ? 0 : 3;
        }
        else
        {
            // A struck setup takes the string stage mix, 30 if missing, and a fixed strike of 50;
            // otherwise both stay 0.
            if (struck)
            {
                body = old.number ("fx_st_mix", 30.0);
                strike = 50.0;
            }
            model = (old.number ("fx_st_model") > 0.0 || bodyMode == 2.0) ? 3 : 0;
        }
        write ("reso_model", model);

        const bool shaperOn = old.isOn ("fx_wp_on");
        const double algorithm = old.number ("fx_wp_algo", 2.0);
        const double amount = std::clamp (old.number ("fx_wp_timbre", 50.0), 0.0, 100.0);
        write ("st_body", std::clamp (body, 0.0, 100.0));
        write ("st_strike", strike);
        // Waveshaper algorithm 2, also the default, feeds st_fm, any other st_chew; the unused
        // one, or both when the shaper is off, get 0.
        write ("st_fm", shaperOn && algorithm == 2.0 ? amount : 0.0);
        write ("st_chew", shaperOn && algorithm != 2.0 ? amount : 0.0);
        write ("reso_on", struck || shaperOn || resoOn ? 1.0 : 0.0);
    }

    // The old carrier ratio becomes a transposition of the string pitch.
    void stringPitch()
    {
        constexpr std::array<double, 5> ratioSemitones{-12.0, 0.0, 7.0, 12.0, 19.0};
        const auto k = static_cast<std::size_t> (std::clamp (old.number ("fx_wp_ratio", 1.0), 0.0, 4.0));
        // Adds to the tuning the state holds now; e.g. ratio 2 is +7, so a tune of 20 becomes 27
        // and is clamped to 24.
        const double tune = currentPlainValue (state, "fx_wp_tune") + ratioSemitones[k];
        write ("fx_wp_tune", std::clamp (tune, -24.0, 24.0));
    }

    // The old shaper stage and the output drive are now the dirt stage.
    void dirt()
    {
        // An already enabled crusher is left as it is; otherwise the old shaper wins over
        // out_drive.
        if (old.isOn ("fx_sh_on") && !old.isOn ("fx_cr_on"))
        {
            write ("fx_cr_on", 1.0);
            write ("fx_cr_mix", std::clamp (old.number ("fx_sh_mix", 25.0), 0.0, 100.0));
        }
        else if (old.has ("out_drive") && old.number ("out_drive") >= 1.0 && !old.isOn ("fx_cr_on"))
        {
            write ("fx_cr_on", 1.0);
            write ("fx_cr_drive", old.number ("out_drive"));
            write ("fx_cr_mix", 100.0);
        }
    }

    // The crusher's bits and rate become one crush amount: whichever degrades more.
    void dirtCrush()
    {
        const double oldMode = old.number ("fx_cr_mode");
        const double mode = std::clamp (oldMode, 0.0, 3.0);
        double crush = 0.0;
        if (oldMode < 1.0)
        {
            const double bits = old.number ("fx_cr_bits", 8.0);
            const double rate = std::max (old.number ("fx_cr_rate", 8000.0), 200.0);
            // Each term is 1 at 2000 Hz or 3 bits; bits 8 and rate 8000 give max(0.56, 0.62), so
            // crush is about 62. The 200 Hz floor keeps the logarithm finite.
            crush = 100.0 * std::max (std::log (48000.0 / rate) / std::log (24.0), (16.0 - bits) / 13.0);
        }
        const double tape = mode == 1.0 ? std::clamp (old.number ("fx_cr_wobble", 50.0), 0.0, 100.0) : 0.0;
        write ("fx_cr_crush", std::clamp (crush, 0.0, 100.0));
        write ("fx_cr_tape", tape);
        // Zeroes any drive dirt took from out_drive unless the old mode was 3.
        if (mode != 3.0)
            write ("fx_cr_drive", 0.0);
        if (mode != 2.0)
            write ("fx_sh_amt", 0.0);
    }

    juce::AudioProcessorValueTreeState& state;
    const PropertyReader& reader;
    LegacySource old;
};
} // namespace

void migrateLegacyParameters (juce::AudioProcessorValueTreeState& state, const PropertyReader& reader)
{
    Migration (state, reader).run();
}

void remapTextureMode (juce::AudioProcessorValueTreeState& state, int from, int to)
{
    if (juce::roundToInt (currentPlainValue (state, "fx_tx_mode", -1.0f)) == from)
        setParameterPlain (state, "fx_tx_mode", static_cast<float> (to));
}

int readLegacyInt (const PropertyReader& reader, const char* id, int defaultValue)
{
    const auto number = LegacySource (reader).value (id);
    if (!number.has_value())
        return defaultValue;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Clamping to the int range first keeps the conversion defined for huge stored numbers.
    return static_cast<int> (std::clamp (std::round (*number), lowest, highest));
}

PropertyReader soundPropertyReader (const juce::ValueTree& sound)
{
    return [sound] (const juce::String& id) -> juce::var
    {
        // An empty id returns void, read as absent, and no Identifier is built from it.
        if (id.isEmpty())
            return {};
        const juce::Identifier name (id);
        return sound.hasProperty (name) ? sound.getProperty (name) : juce::var();
    };
}
} // namespace velmora
