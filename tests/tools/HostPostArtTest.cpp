// The windowless render's post-processing through the real program: the
// steps the host's tree asks for finish the painting; without the texture
// library the painting comes back as the style made it, with the reason in
// the log.

#include "tests/tools/HostEmulatorSupport.h"

#include <filesystem>

using namespace Pelor::HostEmu;
using namespace Pelor::HostEmu::Test;
using namespace std::chrono_literals;

namespace {

class HostPostArt : public HostEmulator {
};

} // namespace

TEST_F(HostPostArt, WithoutTheTextureLibraryThePaintingIsSavedUnprocessed)
{
    SessionOptions o = options();
    const std::string empty = Pelor::Test::makeTempDir("no-library").string();
    o.environment.emplace_back("PELOR_RESOURCES_DIR", empty);
    auto s = session(o, smallDocument());
    s->parameterText = treeItem("kAPm", "Pen & Ink") + treeItem("aJMe", "11") + treeItem("aJOp", "50") +
                       treeItem("kSap", "1") + treeItem("kSTB", "A. Painter");
    s->launch();
    s->handshake();
    EXPECT_EQ(s->runFilter(false), 0);
    EXPECT_EQ(s->waitExit(30s), 0);
    EXPECT_TRUE(s->result() == penAndInk(s->source())) << "the painting as the style made it";
    const std::string log = readText(s->mainLogPath());
    EXPECT_NE(log.find("Error opening texture library"), std::string::npos) << log;
}
