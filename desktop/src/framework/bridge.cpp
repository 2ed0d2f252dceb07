// The page bridge: calls arrive through the script message handler "veltra"
// with reply; answers go back on the main loop; events are evaluated as
// window.__veltraEvent(name, payload).

#include <fmt/format.h>

#include <string>

#include "common/json/encode.h"
#include "common/json/json.h"
#include "common/json/writer.h"
#include "desktop/src/framework/logger.h"
#include "desktop/src/framework/permission_set.h"
#include "desktop/src/framework/runtime.h"

namespace veltra::framework {

// Shared by all copies of one Responder. The flag lets a single answer through, and the destructor
// runs when the last copy goes, on whichever thread that is.
struct Responder::State {
  WebKitScriptMessageReply* reply;  // owned reference
  JSCContext* js;                   // owned reference
  std::atomic<bool> answered{false};

  // Takes its own references, because an answer may come long after the signal handler that
  // received the reply has returned.
  State(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(static_cast<JSCContext*>(g_object_ref(c))) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The references go back on the main loop, with the rejection of an
  // answer never given.
  ~State() {
    // The task captures the pointers by value, since this object is gone when it runs. No copy is
    // left that could still answer, so the flag is final here.
    PostToMain([reply = reply, js = js, dropped = !answered.load()] {
      if (dropped) webkit_script_message_reply_return_error_message(reply, "command dropped");
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }

  // `answer(reply, js)` runs on the main loop, while the references live.
  template <class F>
  void Answer(F answer) {
    // The atomic exchange picks one winner when threads race; every later answer is silently
    // ignored.
    if (answered.exchange(true)) return;
    // The task holds references of its own, so it does not depend on this State still existing
    // when the main loop reaches it.
    WebKitScriptMessageReply* r = webkit_script_message_reply_ref(reply);
    auto* c = static_cast<JSCContext*>(g_object_ref(js));
    PostToMain([r, c, answer = std::move(answer)] {
      answer(r, c);
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
};

void Responder::Resolve(boost::json::value answer) const {
  json::Writer w;
  json::WriteDom(w, answer);
  // Checked before the call is marked as answered, so this Reject still reaches the page.
  if (!w.Ok()) {
    Reject("the answer holds a number that JSON cannot carry");
    return;
  }
  state_->Answer([text = std::move(w.Text())](WebKitScriptMessageReply* reply, JSCContext* js) {
    // The value is created inside the posted task, which keeps the use of the JavaScript context
    // on the main loop.
    JSCValue* value = jsc_value_new_from_json(js, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  });
}

void Responder::Reject(std::string error) const {
  state_->Answer([error = std::move(error)](WebKitScriptMessageReply* reply, JSCContext*) {
    webkit_script_message_reply_return_error_message(reply, error.c_str());
  });
}

namespace {

// Turns the page's message into an Invocation by way of JSON text, so the checks below work on
// plain data. Unknown members are ignored.
Result<Invocation> ReadCall(JSCValue* message) {
  char* text = jsc_value_to_json(message, 0);
  // Null for a value without a JSON form, such as undefined.
  if (!text) return Fail("invalid call: not a JSON value");
  auto parsed = json::Parse(text);
  g_free(text);
  if (!parsed) return Wrap("invalid call", parsed.error());
  const auto* object = parsed->if_object();
  const auto* cmd = object ? object->if_contains("cmd") : nullptr;
  if (!cmd || !cmd->is_string()) return Fail("invalid call: expected {cmd, args} with cmd a string");
  Invocation call{std::string(cmd->get_string()), {}};
  // Missing or null args leave an empty object; an array or a string is an error.
  if (const auto* args = object->if_contains("args"); args && !args->is_null()) {
    if (!args->is_object()) return Fail("invalid call: args must be an object");
    call.args = args->get_object();
  }
  return call;
}

// Routes a call by its permission class. Handlers get the responder and may keep a copy to answer
// later; a call that none of them takes is rejected here.
void Dispatch(AppHandle::Impl& app, const Invocation& call, const Responder& reply) {
  switch (ClassifyCommand(app.context.permissions, call.cmd)) {
    case CommandKind::Application:
      // False must mean that the handler did not take the call: a rejection after an answer has no
      // effect.
      if (!app.commands || !app.commands(call, reply, app.Handle())) {
        reply.Reject("command " + call.cmd + " not found");
      }
      return;
    case CommandKind::NotAllowed:
      reply.Reject(NotAllowedText(app.context.permissions, call.cmd));
      return;
    case CommandKind::Granted:
      if (!RunFrameworkCommand(app, call, reply)) reply.Reject(NotSupportedText(call.cmd));
      return;
  }
}

gboolean OnMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& app = *static_cast<AppHandle::Impl*>(data);
  // Built before any check, so that each early return below can reject the call. TRUE tells WebKit
  // that the reply is handled, even if it is given later.
  Responder responder(std::make_shared<Responder::State>(reply, jsc_value_get_context(message)));
  // Only the window's own page may call in.
  const char* uri = app.view ? webkit_web_view_get_uri(app.view) : nullptr;
  if (!uri || !IsPageUri(app, uri)) {
    Log(LogLevel::Warn, kLogTarget, fmt::format("call refused from {}", uri ? uri : "(no page)"));
    responder.Reject("calls are admitted from the application's own page only");
    return TRUE;
  }
  auto call = ReadCall(message);
  if (!call) {
    responder.Reject(call.error().text);
    return TRUE;
  }
  Dispatch(app, *call, responder);
  return TRUE;
}

}  // namespace

void InstallBridge(AppHandle::Impl& app) {
  // Connected before the handler is registered, so no message can arrive without a receiver. The
  // name after "::" must match the registered one, and `app` is passed as a plain pointer that
  // must outlive the connection.
  g_signal_connect(app.content, "script-message-with-reply-received::veltra", G_CALLBACK(OnMessage), &app);
  webkit_user_content_manager_register_script_message_handler_with_reply(app.content, "veltra", nullptr);
}

// The payload is encoded on the calling thread; only the finished script goes to the main loop.
void AppHandle::Emit(std::string_view event, boost::json::value payload) const {
  json::Writer w;
  json::WriteDom(w, payload);
  if (!w.Ok()) {
    Log(LogLevel::Error, kLogTarget, fmt::format("event {} not sent: its payload is not valid JSON", event));
    return;
  }
  std::string name;
  // Quoting makes the name a string literal, so a quote or backslash in it cannot end the argument
  // early.
  json::AppendQuoted(name, event);
  // Sent before the page defined its receiver, an event is lost.
  std::string script = "if (typeof window.__veltraEvent === 'function') window.__veltraEvent(" + name + ", " +
                       w.Text() + ");";
  // The captured impl keeps the application's state alive until the task runs; RunScript then
  // drops the script if the view is gone or the loop has ended.
  PostToMain([impl = impl_, script = std::move(script)] { impl->RunScript(script); });
}

}  // namespace veltra::framework
