#include "engine/net/http_request.h"

#include "engine/core/object_db.h"
#include "engine/net/net_log.h"

namespace engine::net {

HttpRequest::HttpRequest(std::string name) : Node(std::move(name)) {
  set_process(true);
  // Transfers move on while the tree is paused; delivery waits for the owner.
  set_process_mode(ProcessMode::Always);
}

// A copy starts with no request of its own.
HttpRequest::HttpRequest(const HttpRequest& other) : Node(other) {}

HttpRequest::~HttpRequest() {
  cancel_all();
  *self_ = nullptr;
}

HttpClient::Id HttpRequest::send(HttpRequestOptions options, Callback done) {
  if (!is_inside_tree()) {
    log_line("http: request node \"" + name() + "\" is not in a scene tree; request not started");
    return 0;
  }
  std::weak_ptr<HttpRequest*> self = self_;
  // A transfer finishes in a later poll, by when its id is known.
  auto id_holder = std::make_shared<HttpClient::Id>(0);
  const HttpClient::Id id = HttpClient::shared().send(std::move(options), [self, id_holder](const HttpResponse& r) {
    auto s = self.lock();
    if (s && *s) (*s)->ready_.push_back({*id_holder, r});
  });
  if (id == 0) return 0;
  *id_holder = id;
  sent_.push_back({id, std::move(done)});
  return id;
}

HttpRequest::Callback HttpRequest::take(HttpClient::Id id) {
  for (auto it = sent_.begin(); it != sent_.end(); ++it)
    if (it->id == id) {
      Callback cb = std::move(it->done);
      sent_.erase(it);
      return cb;
    }
  return {};
}

void HttpRequest::cancel(HttpClient::Id id) {
  HttpClient::shared().cancel(id);
  take(id);
  std::erase_if(ready_, [id](const Ready& r) { return r.id == id; });
}

void HttpRequest::cancel_all() {
  for (const auto& s : sent_) HttpClient::shared().cancel(s.id);
  sent_.clear();
  ready_.clear();
}

void HttpRequest::_exit_tree() { cancel_all(); }

void HttpRequest::_process(double) {
  if (!sent_.empty()) HttpClient::shared().poll();
  Node* owner = parent();
  if (ready_.empty() || !owner || !owner->can_process()) return;
  const ObjectId me = id();
  while (!ready_.empty()) {
    Ready r = std::move(ready_.front());
    ready_.pop_front();
    Callback cb = take(r.id);
    if (cb) cb(r.response);
    // The callback may free this node or pause its owner.
    if (!object_db::is_alive(me)) return;
    if (!owner->can_process()) return;
  }
}

}  // namespace engine::net
