// GoogleTest main shared by every test program. Before any test runs, HOME and
// the XDG folders point into a private temporary folder, so no test writes to
// the real home or the source tree; the folder goes when the program ends.
// The camera raw decoder of the build is the one the formats start (and the
// programs a test starts with them), unless PELOR_RAW_DECODER names another.
// The locale codec is the file-name codec every program installs, so that
// paths and texts are read here as the programs read them.

#include "tests/common/TestSupport.h"

#include "app/FileNameCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

void isolateHome()
{
    const auto& root = Pelor::Test::tempRoot();
    auto setDir = [&](const char* var, const char* sub) {
        std::filesystem::path dir = root / sub;
        std::filesystem::create_directories(dir);
        ::setenv(var, dir.c_str(), 1);
    };
    setDir("HOME", "home");
    setDir("XDG_CONFIG_HOME", "home/.config");
    setDir("XDG_DATA_HOME", "home/.local/share");
    setDir("XDG_STATE_HOME", "home/.local/state");
    setDir("XDG_CACHE_HOME", "home/.cache");
    setDir("XDG_RUNTIME_DIR", "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
}

void nameRawDecoder()
{
#ifdef PELOR_RAW_DECODER_BUILT
    ::setenv("PELOR_RAW_DECODER", PELOR_RAW_DECODER_BUILT, 0);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    Pelor::installFileNameCodec();
    isolateHome();
    nameRawDecoder();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(Pelor::Test::tempRoot(), ec);
    return rc;
}
