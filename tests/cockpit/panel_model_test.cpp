// One model of the panel: the catalogue read from the built-in modules'
// records, the words beside each enum, and the one table of host variables
// that --set, scenarios and the preview's sliders share.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "host/cockpit/panel.h"
#include "host/cockpit/variable_names.h"

namespace {

std::unique_ptr<Panel> OpenDefaultPanel() {
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(DefaultLayout(GAUGE_DIR), BackendChoice::kNative, &error);
    // EXPECT, because ASSERT needs a function that returns void; the callers assert the pointer
    // themselves.
    EXPECT_TRUE(panel) << error;
    return panel;
}

const CatalogueGauge& Named(const PanelCatalogue& catalogue, const std::string& name) {
    const int g = catalogue.GaugeIndex(name);
    EXPECT_GE(g, 0) << name;
    return catalogue.gauges()[static_cast<size_t>(g)];
}

// The lamps are lamps by their records (icons, no needle), the dial is not,
// although it has an icon; its OFF flag is an icon of its own.
TEST(PanelCatalogue, TellsLampsByTheirRecords) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    const PanelCatalogue& catalogue = panel->catalogue();
    for (const char* lamp : {"TVK_lamp.press", "TVK_lamp.overspd"}) {
        const CatalogueGauge& g = Named(catalogue, lamp);
        // Asserted, since the next line uses it as an index into the gauge's elements; -1 marks a
        // gauge that is no lamp.
        ASSERT_GE(g.lamp, 0) << lamp;
        EXPECT_EQ(g.elements[static_cast<size_t>(g.lamp)].kind, ElementKind::kIcon) << lamp;
        EXPECT_EQ(g.sound_buffers.size(), 1u) << lamp << " owns its warning sound";
    }
    const CatalogueGauge& dial = Named(catalogue, "TVK_speed.dial");
    EXPECT_EQ(dial.lamp, -1);
    EXPECT_TRUE(dial.sound_buffers.empty());
    EXPECT_EQ(dial.elements[1].kind, ElementKind::kIcon);
    EXPECT_EQ(dial.elements[4].kind, ElementKind::kNeedle);
    EXPECT_EQ(catalogue.GaugeIndex("TVK_lamp"), -1) << "names are matched whole";
}

TEST(PanelCatalogue, OwnsEverySoundBufferByItsGauge) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    const PanelCatalogue& catalogue = panel->catalogue();
    std::set<uint32_t> seen;
    for (size_t g = 0; g < catalogue.gauges().size(); ++g) {
        const std::vector<uint32_t>& buffers = catalogue.gauges()[g].sound_buffers;
        for (size_t k = 0; k < buffers.size(); ++k) {
            // insert reports false for a value already in the set, so a buffer listed twice, by
            // one gauge or by two, fails here.
            EXPECT_TRUE(seen.insert(buffers[k]).second) << "one owner per buffer";
            const SoundOwner owner = catalogue.OwnerOf(buffers[k]);
            EXPECT_EQ(owner.gauge, static_cast<int>(g));
            // Numbers count from 1 within the gauge: its first buffer, at k = 0, is number 1.
            EXPECT_EQ(owner.number, k + 1);
        }
    }
    // One for each of the two lamps and none for the dial, as the test above finds.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(catalogue.OwnerOf(0xFFFFFF).gauge, -1) << "a buffer nobody made";
}

// Keys 3 and 6 of the dial, from its failure records; the lamps react to none.
TEST(PanelCatalogue, SaysWhatEachFailureKeyDoes) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    const PanelCatalogue& catalogue = panel->catalogue();
    std::set<uint32_t> keys;
    for (const auto& [key, effects] : catalogue.failure_keys()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<uint32_t>{3, 6}));
    EXPECT_EQ(catalogue.FailureEffects(3), "2 needles hide, icon hides");
    EXPECT_EQ(catalogue.FailureEffects(6), "2 needles hold where they were, icon hides");
    // With a gauge index the answer covers that gauge alone. Key 6 acts on the dial, so for this
    // lamp the text is empty, just as it is for key 9 on the whole panel.
    EXPECT_EQ(catalogue.FailureEffects(6, catalogue.GaugeIndex("TVK_lamp.press")), "");
    EXPECT_EQ(catalogue.FailureEffects(9), "");
}

TEST(PanelCatalogue, ListsTheVariablesTheModulesShowAndBind) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    const PanelCatalogue& catalogue = panel->catalogue();
    // The ids are in ascending order, each listed once, though written in mixed notation: 1, 61,
    // 64, 116, 141, 148, 329.
    EXPECT_EQ(catalogue.variables(), (std::vector<uint32_t>{1, 0x3D, 0x40, 0x74, 141, 0x94, 329}));
    const CatalogueGauge& press = Named(catalogue, "TVK_lamp.press");
    EXPECT_EQ(press.reads, (std::vector<uint32_t>{0x94}));
    const std::set<uint32_t> binds(press.binds.begin(), press.binds.end());
    EXPECT_TRUE(binds.count(141)) << "the standalone variable it binds and never reads";
}

// "Lit" is the lamp's icon drawn with a state other than 0: a hidden icon
// is dark whatever its state.
TEST(PanelCatalogue, LitIsTheLampsIconShownInAStateAboveZero) {
    std::unique_ptr<Panel> panel = OpenDefaultPanel();
    ASSERT_TRUE(panel);
    const int g = panel->catalogue().GaugeIndex("TVK_lamp.overspd");
    // One index serves both lists, so the panel's gauges and the catalogue's entries must stay in
    // the same order.
    Gauge& gauge = *panel->gauges()[static_cast<size_t>(g)];
    const CatalogueGauge& entry = panel->catalogue().gauges()[static_cast<size_t>(g)];
    panel->variables().Set(0x3D, 200);
    panel->variables().Set(329, 16383);
    ASSERT_TRUE(panel->Step());
    EXPECT_TRUE(LampLit(gauge, entry));
    // Hidden by hand with no Step in between, so the icon still has the state that counted as lit
    // just before.
    gauge.elements()[static_cast<size_t>(entry.lamp)].hidden = true;
    EXPECT_FALSE(LampLit(gauge, entry));
    panel->variables().Set(329, 0);
    ASSERT_TRUE(panel->Step());
    EXPECT_FALSE(LampLit(gauge, entry));
    // The dial's entry has lamp -1, so its OFF flag, although an icon, cannot make it count as
    // lit.
    EXPECT_FALSE(LampLit(*panel->gauges()[static_cast<size_t>(panel->catalogue().GaugeIndex("TVK_speed.dial"))],
                         Named(panel->catalogue(), "TVK_speed.dial")))
        << "a dial is never lit";
}

TEST(Vocabulary, FailureActionsReadBackFromTheirStateWords) {
    // Codes 1 and 2 have an action; 0 and 7, on either side of them, come back as unknown instead
    // of being forced into one of the two.
    const struct {
        uint32_t code;
        FailureAction action;
        const char* word;
        const char* state;
    } cases[] = {
        {1, FailureAction::kHold, "hold", "held"},
        {2, FailureAction::kHide, "hide", "hidden"},
        {0, FailureAction::kUnknown, "unknown", "unknown"},
        {7, FailureAction::kUnknown, "unknown", "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureActionOf(c.code), c.action) << c.code;
        EXPECT_STREQ(WordsOf(c.action).word, c.word) << c.code;
        EXPECT_STREQ(WordsOf(c.action).state, c.state) << c.code;
    }
    for (FailureAction a : {FailureAction::kNone, FailureAction::kHold, FailureAction::kHide}) {
        // Starts as a value the loop does not expect, so a call that returned true without writing
        // its answer would fail the next check.
        FailureAction back = FailureAction::kUnknown;
        EXPECT_TRUE(FailureActionOfState(WordsOf(a).state, &back));
        EXPECT_EQ(back, a);
    }
    FailureAction ignored;
    EXPECT_FALSE(FailureActionOfState("unknown", &ignored)) << "no check can ask for an unknown action";
    // Only the state words read back: "hidden" is accepted above, "hides" is not.
    EXPECT_FALSE(FailureActionOfState("hides", &ignored));
}

// The slider of a named variable is its table entry: the same range --set
// accepts, in the same unit, moving raw values by the table's factor.
TEST(HostVariables, OneTableGivesRangesToSlidersAndSettings) {
    for (const NamedVariable& v : NamedVariables()) {
        const VariableControl c = ControlForVariable(v.id);
        EXPECT_EQ(c.min, v.low) << v.name;
        EXPECT_EQ(c.max, v.high) << v.name;
        EXPECT_EQ(c.step, v.step) << v.name;
        EXPECT_STREQ(c.unit, v.unit) << v.name;
        // The two factors are reciprocals: raw_per_unit turns a unit into raw counts and scale
        // turns counts back into units. The tolerance allows for rounding in the division.
        EXPECT_NEAR(c.scale * v.raw_per_unit, 1.0, 1e-12) << v.name;
        EXPECT_EQ(RangeProblem(v, v.low), "") << v.name;
        EXPECT_EQ(RangeProblem(v, v.high), "") << v.name;
        // Both ends of the range are allowed; one slider step above the top is refused.
        EXPECT_NE(RangeProblem(v, v.high + v.step), "") << v.name;
        // Addresses are compared, so both look-ups must return the table's own entry and not a
        // copy, which also requires ids and names to be unique.
        EXPECT_EQ(FindVariable(v.id), &v);
        EXPECT_EQ(FindVariable(std::string(v.name)), &v);
    }
    EXPECT_EQ(RangeProblem(*FindVariable("airspeed"), 2500), "airspeed 2500 kt is out of range (0 to 900)");
    // An id without a table entry is controlled in raw values: up to the largest 16-bit number,
    // one for one.
    const VariableControl unnamed = ControlForVariable(141);
    EXPECT_EQ(unnamed.max, 65535);
    EXPECT_EQ(unnamed.scale, 1);
    // With Mach 3.2 at the top, the factor is 65535 / 3.2 = 20479.6875 counts per Mach.
    EXPECT_NEAR(FindVariable("mach")->high * FindVariable("mach")->raw_per_unit, 65535, 1e-9)
        << "Mach 3.2 is the variable's whole 16 bits";
}

}  // namespace
