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
    // Painted once its fonts and pictures are in and two frames have passed.
    s.Value(R"(
      await document.fonts.ready;
      await Promise.all([...document.images].map((i) => i.decode().catch(() => {})));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));)");
    const fs::path png = ProgramDir() / "first-screen.png";
    ASSERT_TRUE(s.Snapshot(png));
    EXPECT_GT(fs::file_size(png), 10'000u);  // a screen with content, not one plain colour
  });
}

}  // namespace
}  // namespace veltra::window_test
