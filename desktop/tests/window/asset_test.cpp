// The file-asset scheme in the real window: files inside the scope load with
// the page's origin admitted and byte ranges answered; every way out of the
// scope is refused; a video plays and seeks the way the interface loads media.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "desktop/tests/window/support/harness.h"

namespace veltra::window_test {
namespace {

namespace json = boost::json;

// Two sibling folders: the tests admit `scope` to the asset scheme and never `outside`. As
// siblings they let `scope/../outside` name a real file, so a refusal there is not just a missing
// file.
struct Folders {
  fs::path scope, outside;
};

// Builds the tree below TempRoot(). It can run again over the same root: existing folders are
// accepted and the files are rewritten with the same content. The six bytes of inside.txt are what
// the byte range test counts on.
Folders MakeFolders() {
  const fs::path root = TempRoot() / "assets";
  Folders f{root / "scope", root / "outside"};
  fs::create_directories(f.scope / "sub");
  fs::create_directories(f.outside);
  std::ofstream(f.scope / "inside.txt") << "inside";
  std::ofstream(f.scope / "sub" / "deep.txt") << "deep";
  std::ofstream(f.outside / "secret.txt") << "secret";
  // With an error code the symlink calls do not throw, so a link left by an earlier call just
  // stays in place.
  std::error_code ignored;
  fs::create_symlink(f.outside / "secret.txt", f.scope / "link-out.txt", ignored);
  fs::create_symlink(f.outside, f.scope / "dir-out", ignored);
  return f;
}

// JSON string text is also a script string literal, so a path with quotes or backslashes can be
// pasted into a script: `a"b` becomes `"a\"b"`.
std::string Quoted(std::string_view text) { return json::serialize(json::string(text)); }

// A refusal must make the fetch itself fail. A response with an error status would still resolve
// `res.text()`, leave `r.ok` true and fail the case.
TEST(AssetScheme, LoadsInsideTheScopeOnly) {
  const Folders f = MakeFolders();
  const std::string scope = f.scope.string();
  struct Case {
    std::string name;
    std::string url;  // a script expression
    std::string body; // empty: refused
  };
  const std::string enc = "'asset://localhost/' + encodeURIComponent(";
  // "dot-dot inside" loads because the path ends up back in the scope; what counts is where it
  // leads, not whether it holds dots. "encoded twice" sends %252F for a slash, so a single
  // decoding leaves the text %2F and names no file in the scope.
  const Case cases[] = {
      {"inside", enc + Quoted(scope + "/inside.txt") + ")", "inside"},
      {"below", enc + Quoted(scope + "/sub/deep.txt") + ")", "deep"},
      {"dot-dot inside", enc + Quoted(scope + "/sub/../inside.txt") + ")", "inside"},
      {"outside", enc + Quoted((f.outside / "secret.txt").string()) + ")", ""},
      {"dot-dot out", enc + Quoted(scope + "/../outside/secret.txt") + ")", ""},
      {"encoded dots and slashes", enc + Quoted(scope) + ") + '%2F%2E%2E%2Foutside%2Fsecret.txt'", ""},
      {"encoded twice", enc + "encodeURIComponent(" + Quoted(scope + "/inside.txt") + "))", ""},
      {"doubled slashes out", enc + Quoted(scope + "//..//../outside/secret.txt") + ")", ""},
      {"doubled slash root", "'asset://localhost//etc/passwd'", ""},
      {"not encoded", "'asset://localhost/etc/passwd'", ""},
      {"link leading out", enc + Quoted(scope + "/link-out.txt") + ")", ""},
      {"folder link leading out", enc + Quoted(scope + "/dir-out/secret.txt") + ")", ""},
      {"missing", enc + Quoted(scope + "/none.txt") + ")", ""},
      {"prefix is not a folder", enc + Quoted(scope + "-sibling/x.txt") + ")", ""},
  };
  RunWindow({.withShell = false}, [&](Session& s) {
    // Has to come before the fetches: the cases that expect a body depend on this grant.
    s.app.AllowAssetFolder(f.scope);
    for (const Case& c : cases) {
      const ScriptResult r = s.Run("const res = await fetch(" + c.url + "); return await res.text();", 5s);
      if (c.body.empty()) {
        EXPECT_FALSE(r.ok) << c.name << " loaded: " << json::serialize(r.value);
      } else {
        EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
        // Comparing the body as well shows that the path led to the right file, not merely to some
        // file.
        EXPECT_EQ(r.value, json::value(c.body)) << c.name;
      }
    }
    // The raw string begins with two closing brackets: one ends the encodeURIComponent call left
    // open in `enc`, the other ends fetch.
    const json::value headers = s.Value("const res = await fetch(" + enc + Quoted(scope + "/inside.txt") + R"());
      return [res.type, res.headers.get('content-type'), res.headers.get('accept-ranges')];)");
    // A CORS answer: the scheme admitted the page's origin.
    EXPECT_EQ(headers, json::parse(R"(["cors", "text/plain; charset=utf-8", "bytes"])"));

    // The program's own folder is in the scope from the start.
    const json::value own = s.Value("return (await fetch(" + enc + Quoted((ProgramDir() / "asset_test").string()) +
                                    "))).ok;");
    EXPECT_EQ(own, json::value(true));
  });
}

TEST(AssetScheme, AnswersByteRanges) {
  const Folders f = MakeFolders();
  RunWindow({.withShell = false}, [&](Session& s) {
    s.app.AllowAssetFolder(f.scope);
    const std::string url = "'asset://localhost/' + encodeURIComponent(" + Quoted((f.scope / "inside.txt").string()) + ")";
    // Doubled braces are literal braces to fmt; the single `{}` takes `url`, which is already a
    // complete script expression.
    const json::value r = s.Value(fmt::format(R"(
      const get = async (range) => {{
        const res = await fetch({}, {{ headers: {{ Range: range }} }});
        return [res.status, res.headers.get('content-range'), await res.text()];
      }};
      return [await get('bytes=2-4'), await get('bytes=3-'), await get('bytes=-2'), await get('bytes=9-')];)",
                                              url));
    // "inside" has offsets 0 to 5. 2-4 gives "sid", the open range 3- runs to the last byte, and
    // -2 means the last two bytes, 4-5. 9- starts past the end, so it gets 416 with only the total
    // size in content-range.
    EXPECT_EQ(r, json::parse(R"([[206, "bytes 2-4/6", "sid"], [206, "bytes 3-5/6", "ide"],
                                 [206, "bytes 4-5/6", "de"], [416, "bytes */6", ""]])"));
  });
}

TEST(AssetScheme, AVideoFromTheScopePlaysAndSeeks) {
  const Folders f = MakeFolders();
  const fs::path clip = f.scope / "clip.mp4";
  // Three seconds of test picture, so that the seek to second 2 lands inside the clip. The command
  // needs ffmpeg with libx264 on the machine; `-y` overwrites a clip from an earlier run instead
  // of asking.
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=3:size=160x120:rate=10 "
                           "-c:v libx264 -pix_fmt yuv420p -movflags +faststart '" + clip.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  RunWindow({.withShell = false}, [&](Session& s) {
    s.app.AllowAssetFolder(f.scope);
    // The clip is fetched whole and played from a blob URL. Each `once` promise is made before the
    // step that triggers its event, since an event fired earlier would be missed and the wait
    // would never end. A media error rejects the promise, so the script fails with the error code
    // instead of running into the time limit.
    const json::value r = s.Value(fmt::format(R"(
      const res = await fetch('asset://localhost/' + encodeURIComponent({}));
      const url = URL.createObjectURL(await res.blob());
      const video = document.createElement('video');
      video.muted = true;
      document.body.appendChild(video);
      const once = (name) => new Promise((resolve, reject) => {{
        video.addEventListener(name, () => resolve(name), {{ once: true }});
        video.addEventListener('error', () => reject(new Error('media error ' + video.error.code)), {{ once: true }});
      }});
      const canPlay = once('canplay');
      video.src = url;
      await canPlay;
      const seeked = once('seeked');
      video.currentTime = 2;
      await seeked;
      return [res.headers.get('content-type'), Math.round(video.duration), Math.round(video.currentTime)];)",
                                              Quoted(clip.string())),
                                  30s);
    // Duration and position are rounded in the page because media times need not be exact whole
    // seconds.
    EXPECT_EQ(r, json::parse(R"(["video/mp4", 3, 2])"));
  });
}

}  // namespace
}  // namespace veltra::window_test
