// The real web interface in the real window with the real game server: the
// first screen mounts and reaches the display, and a screenshot of the window
// as shown is kept beside the test program (first-screen.png) for a
// developer to look at.

#include <gtest/gtest.h>

#include "desktop/config/embedded_assets.h"
#include "desktop/tests/window/support/harness.h"

namespace veltra::window_test {
namespace {

TEST(FirstScreen, TheInterfaceMountsAndIsShown) {
  RunWindow({.assets = &config::EmbeddedAssets()}, [](Session& s) {
    ASSERT_TRUE(s.WaitFor("document.querySelector('#app') && document.querySelector('#app').children.length > 0"));
    s.Value("await document.fonts.ready;");
    // The web process paints on its own time: wait until the window shows
    // more than one plain colour (a plain screen compresses to a few KiB).
    const fs::path png = ProgramDir() / "first-screen.png";
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
      ASSERT_TRUE(s.Snapshot(png));
      shown = fs::file_size(png) > 10'000u;
      if (!shown) s.Pump(100ms);
    }
    EXPECT_TRUE(shown) << "the window shows one plain colour";
  });
}

}  // namespace
}  // namespace veltra::window_test
