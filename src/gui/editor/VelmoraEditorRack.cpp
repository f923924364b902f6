// The effects rack: eleven titled sections of the effect controls and their placement.
#include "gui/editor/VelmoraEditor.h"

#include "processor/VelmoraProcessor.h"

using namespace velmora::editor;

namespace
{
// One control shown in a rack section's header strip: the control id looked up with findControl,
// and the width handed to the section with it.
struct RackHeaderRow
{
    const char* id;
    int width;
};

// One rack section. It holds the title, the id of the power toggle and the header controls.
// variantParameter names the parameter whose value picks a layout; it is empty when the section
// has only one. knobs lists control ids, and every entry in layouts is a list of indices into
// knobs.
struct RackTableRow
{
    const char* title;
    const char* powerToggle;
    std::vector<RackHeaderRow> headerItems;
    const char* variantParameter;
    std::vector<const char*> knobs;
    // Per variant, the knob indices in order.
    std::vector<std::vector<int>> layouts;
    // Replaces the empty caption of one cell. Example: GRAINS {1, 2, "Burst"} captions knob 2
    // (fx_tx_density) in variant 1 only.
    struct Override
    {
        int variant, knob;
        const char* caption;
    };
    std::vector<Override> overrides;
};

// Built once, as a function-local static. Row i becomes rack[i] and is placed in
// areas.rackArea[i], so the order of rows is the order of areas. ECHO has nine layouts: variant 0
// shows all five knobs, and variants 1 to 8 leave out fx_dl_time.
const std::vector<RackTableRow>& rackTable()
{
    static const std::vector<RackTableRow> table{
        {"STRING", "reso_on", {{"reso_model", 86}}, "", {"st_strike", "st_body", "st_fm", "st_chew", "fx_wp_tune"}, {{0, 1, 2, 3, 4}}, {}},
        {"MOUTH", "fx_mo_on", {{"fx_mo_mode", 76}}, "", {"fx_mo_vowel", "fx_mo_open", "fx_mo_breath", "fx_mo_talk", "fx_mo_mix"},
         {{0, 1, 2, 3, 4}}, {}},
        {"SWIRL", "fx_ch_on", {{"fx_sw_voicing", 82}, {"fx_ph_sync", 70}}, "",
         {"fx_ch_depth", "fx_ch_mix", "fx_ph_rate", "fx_ph_depth", "fx_ph_fb"}, {{0, 3, 2, 4, 1}}, {}},
        {"ENSEMBLE", "fx_en_on", {}, "", {"fx_en_rate", "fx_en_depth", "fx_en_mix"}, {{0, 1, 2}}, {}},
        {"ECHO", "fx_dl_on", {{"fx_dl_sync", 70}}, "fx_dl_sync",
         {"fx_dl_time", "fx_dl_fb", "fx_dl_wow", "fx_dl_width", "fx_dl_mix"},
         {{0, 1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
         {}},
        {"GRAINS", "fx_tx_on", {{"fx_tx_seed", 74}, {"fx_tx_mode", 74}, {"fx_tx_freeze", 70}}, "fx_tx_seed",
         {"fx_tx_pos", "fx_tx_size", "fx_tx_density", "fx_tx_texture", "fx_tx_spread", "fx_tx_mix", "fx_tx_pitch", "fx_tx_div"},
         {{0, 1, 6, 2, 4, 5}, {0, 1, 6, 2, 5}, {7, 0, 1, 6, 5}},
         {{1, 2, "Burst"}}},
        {"SPACE", "fx_rv_on", {{"fx_rv_mode", 78}}, "",
         {"fx_rv_size", "fx_rv_decay", "fx_rv_tone", "fx_rv_smear", "fx_rv_tune", "fx_rv_mix"}, {{0, 1, 2, 3, 4, 5}}, {}},
        {"DIRT", "fx_cr_on", {}, "", {"fx_cr_crush", "fx_cr_tape", "fx_cr_drive", "fx_cr_mix", "fx_sh_amt"}, {{0, 1, 4, 2, 3}}, {}},
        {"WOBBLE", "fx_wb_on", {}, "", {"fx_wb_depth", "fx_wb_res", "fx_wb_shape", "fx_wb_mix", "fx_wb_div"}, {{4, 0, 1, 2, 3}}, {}},
        {"DUCK", "fx_du_on", {{"fx_du_follow", 66}}, "", {"fx_pu_depth", "fx_pu_release", "fx_pu_curve", "fx_du_div"},
         {{3, 0, 1, 2}}, {}},
        {"MASTER", "out_on", {}, "", {"out_low", "out_high", "out_ceiling"}, {{0, 1, 2}}, {}},
    };
    return table;
}
} // namespace

// Rebuilds the whole rack from the table, clearing it first so a second call does not append
// copies. A header item whose control is not found is dropped. Knobs are passed in table order
// without that check, so the indices in layouts keep pointing at the right knob.
void VelmoraEditor::buildEffectsRack()
{
    rack.clear();
    for (const auto& row : rackTable())
    {
        RackSection section;
        section.title = row.title;
        section.powerToggle = findControl (row.powerToggle);
        for (const auto& item : row.headerItems)
            if (auto* component = findControl (item.id))
                section.headerItems.push_back ({component, item.width, ~0u});
        section.variantParameter = row.variantParameter;
        std::vector<std::pair<juce::Component*, juce::Label*>> knobsAndLabels;
        for (const char* id : row.knobs)
            knobsAndLabels.emplace_back (findControl (id), findCaption (id));
        section.addKnobs (knobsAndLabels);

        std::vector<RackSection::Layout> layouts;
        for (size_t v = 0; v < row.layouts.size(); ++v)
        {
            RackSection::Layout layout;
            // Every cell starts with an empty caption; only the overrides below give one a
            // caption.
            for (int k : row.layouts[v])
                layout.push_back ({k, {}});
            layouts.push_back (std::move (layout));
        }
        // The variant index is used unchecked, so every override's variant must be below its row's
        // count of layouts. The caption goes on each cell of that variant that shows the knob.
        for (const auto& override : row.overrides)
            for (auto& cell : layouts[(size_t) override.variant])
                if (cell.knob == override.knob)
                    cell.caption = override.caption;
        section.setLayouts (std::move (layouts));
        rack.push_back (std::move (section));
    }
}

// Places one section in its area, recomputing only when its variant changed, unless force is set.
// An out-of-range index or an empty area returns before currentVariant is touched.
void VelmoraEditor::layoutRackSection (int index, bool force)
{
    if (index < 0 || index >= (int) rack.size())
        return;
    const auto area = areas.rackArea[(size_t) index];
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    auto& section = rack[(size_t) index];
    int variant = 0;
    // Sections without a variant parameter, or whose parameter is not found, use variant 0;
    // otherwise variantFor maps the parameter's raw value.
    if (section.variantParameter.isNotEmpty())
        if (auto* value = parameterState().getRawParameterValue (section.variantParameter))
            variant = section.variantFor (value->load());
    if (!force && variant == section.currentVariant)
        return;
    section.currentVariant = variant;
    areas.rackWell[(size_t) index] = placeRackSection (section, area, variant);
}

// Unforced pass: only sections whose variant has changed since they were last placed are placed
// again.
void VelmoraEditor::layoutRack()
{
    for (int i = 0; i < (int) rack.size(); ++i)
        layoutRackSection (i, false);
}
