#pragma once
// One HTTP GET of a JSON document (the update manifest) for the page.

#include <chrono>
#include <cstddef>
#include <string>

#include "desktop/src/commands/answer.h"

namespace veltra::commands {

struct FetchLimits {
  std::size_t maxBody = 10 * 1024 * 1024;       // after gzip decoding
  std::chrono::seconds connectTimeout{30};
  // A transfer that moves no byte for this long fails, so an update check
  // never waits for ever on a server that stopped answering.
  std::chrono::seconds stallTimeout{30};
  long maxRedirects = 5;
};

// Fetches `url` (http or https only, redirects included) and parses the body
// as one JSON document. Blocks for the whole transfer.
Answer FetchJson(const std::string& url, const FetchLimits& limits = {});

// FetchJson on a worker thread; `answer` is called there.
void fetch_url(std::string url, AnswerSink answer);

}  // namespace veltra::commands
