// Links in the real window: web, mail and phone addresses go to the system's
// default application (here a stand-in registered in the test's home that
// records what it is asked to open); anything else opens nowhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "desktop/tests/window/support/harness.h"

namespace veltra::window_test {
namespace {

// Registers the stand-in as the default handler of the four link schemes.
fs::path InstallStandInBrowser() {
  const fs::path home = TempRoot() / "home";
  const fs::path opened = TempRoot() / "opened.txt";
  const fs::path script = TempRoot() / "stand-in-browser";
  std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  fs::create_directories(home / ".local/share/applications");
  std::ofstream(home / ".local/share/applications/stand-in-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
         "x-scheme-handler/tel;x-scheme-handler/file;x-scheme-handler/ftp;\n";
  fs::create_directories(home / ".config");
  std::ofstream list(home / ".config/mimeapps.list");
  list << "[Default Applications]\n";
  for (const char* scheme : {"http", "https", "mailto", "tel", "file", "ftp"}) {
    list << "x-scheme-handler/" << scheme << "=stand-in-browser.desktop\n";
  }
  return opened;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Links, OnlyWebMailAndPhoneAddressesOpenOutside) {
  const fs::path opened = InstallStandInBrowser();
  RunWindow({.withShell = false}, [&](Session& s) {
    s.Run(R"(
      const click = (href, target) => {
        const a = document.createElement('a');
        a.href = href;
        if (target) a.target = target;
        document.body.appendChild(a);
        a.click();
      };
      click('file:///etc/passwd', '_blank');
      click('ftp://example.org/file', '_blank');
      click('javascript:void(0)', '_blank');
      click('https://veltrafab.example.com/news', '_blank');
      click('mailto:team@veltrafab.example.com', '_blank');
      click('tel:+100200300', '_blank');
      click('http://veltrafab.example.com/forum');)");
    // Each opening is a process of its own: they may finish in any order.
    const auto lines = [&] {
      std::vector<std::string> out;
      std::istringstream in(ReadAll(opened));
      for (std::string line; std::getline(in, line);) out.push_back(line);
      std::sort(out.begin(), out.end());
      return out;
    };
    for (int i = 0; i < 250 && lines().size() < 4; ++i) s.Pump(20ms);
    s.Pump(200ms);
    EXPECT_EQ(lines(), (std::vector<std::string>{"http://veltrafab.example.com/forum",
                                                 "https://veltrafab.example.com/news",
                                                 "mailto:team@veltrafab.example.com", "tel:+100200300"}));
    EXPECT_EQ(s.Value("return location.href;"), boost::json::value("veltra://localhost/"));
  });
}

}  // namespace
}  // namespace veltra::window_test
