// A run whose paths and instance hold any bytes, under the plain C locale: every path is used as
// typed, and every text is shown valid and harmless on the console, in run.json and in the SVG.

#include "output/ShownText.h"
#include "tests/e2e/Tabu48Fixture.h"

namespace {
using namespace e2e;

bool WellFormedXml(const std::string& path) {
    wxLogNull quiet;
    const std::string text = ReadText(path);
    wxMemoryInputStream in(text.data(), text.size());
    wxXmlDocument document;
    return document.Load(in) && document.GetRoot() != nullptr;
}

// gr48 with a NAME and a COMMENT in Latin-1, with an ESC sequence that would clear the screen.
std::string HostileGr48() {
    std::string text = ReadText(TABU48_SOURCE_DIR "/instances/gr48.tsp");
    text.replace(text.find("NAME : gr48"), 11, "NAME : gr\xE9\x1B[2J48");
    text.replace(text.find("(Groetschel)"), 12, "(Gr\xF6tschel)");
    return text;
}

// Lines of valid UTF-8 with no control character: what ShownText leaves as it is.
bool Harmless(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (coordinator::ShownText(line) != line) return false;
    return true;
}

}  // namespace

TEST_F(Tabu48, PathsAndNamesOfAnyBytesUnderTheCLocale) {
    env_.push_back("LC_ALL=C");
    const std::string folder = dir_ + "/in \xE9 \xC3\xB6";  // Latin-1 and UTF-8 side by side
    fs::create_directory(folder);
    const std::string instance = folder + "/gr\xC3\xB6\xE9 48.tsp";
    std::ofstream(instance) << HostileGr48();
    const std::string out = dir_ + "/o \xC3\xA4 \xE2\x98\x83 \xE9";
    const Outcome o = Run(
        {"--instance", instance, "--out", out, "--workers", "1", "--time", "20", "--seed", "5"});
    ASSERT_EQ(o.status, 0) << coordinator::ShownText(Describe(o));

    // The very paths: gr48 solved (not the built-in att48), into the folder named.
    const nlohmann::json run = nlohmann::json::parse(ReadText(out + "/run.json"), nullptr, false);
    ASSERT_FALSE(run.is_discarded()) << "run.json in " << coordinator::ShownText(out);
    EXPECT_EQ(run["instance"]["recognisedAs"], "gr48");
    EXPECT_EQ(run["best"]["cost"], 5046);
    EXPECT_EQ(ReadText(out + "/instance.tsp"), HostileGr48()) << "the bytes as they were";
    EXPECT_FALSE(fs::exists(dir_ + "/runs")) << "no results in the default folder";

    // Shown escaped: valid UTF-8, no control byte, the same form everywhere.
    EXPECT_EQ(run["options"]["instance"], coordinator::ShownText(instance));
    EXPECT_EQ(run["options"]["out"], coordinator::ShownText(out));
    EXPECT_EQ(run["instance"]["name"], "gr\\xE9\\x1B[2J48");
    EXPECT_TRUE(Harmless(o.out)) << coordinator::ShownText(o.out);
    EXPECT_TRUE(Harmless(o.err)) << coordinator::ShownText(o.err);
    EXPECT_TRUE(Has(o.out, "gr\\xE9\\x1B[2J48")) << coordinator::ShownText(o.out);
    EXPECT_TRUE(Has(o.out, coordinator::ShownText(out))) << coordinator::ShownText(o.out);
    EXPECT_TRUE(WellFormedXml(out + "/tour.svg"));
    EXPECT_TRUE(WellFormedXml(out + "/convergence.svg"));
}
