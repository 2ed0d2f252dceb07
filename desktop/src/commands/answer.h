#pragma once
// What a command gives the page: a JSON value, or an error text that rejects
// the page's call.

#include <boost/json/value.hpp>

#include <expected>
#include <functional>
#include <string>

namespace veltra::commands {

using Answer = std::expected<boost::json::value, std::string>;
// Receives a command's answer exactly once, possibly on another thread.
using AnswerSink = std::function<void(Answer)>;

}  // namespace veltra::commands
