#pragma once
// A node that sends HTTP requests for its parent (the owner): add it as a child,
// then send(). Completions run on the main loop, from this node's frame, and only
// while the owner can process: a completion for a paused owner waits until it
// runs again. When this node leaves the tree (with its owner or alone) every
// request it sent is cancelled and no callback runs.
//
// Several requests may be in flight at once; each has its own callback.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/net/http_client.h"
#include "engine/scene/node.h"

namespace engine::net {

class HttpRequest : public Node {
  VM_NODE_CLASS(HttpRequest)
public:
  using Callback = HttpClient::Callback;

  explicit HttpRequest(std::string name = "HttpRequest");
  ~HttpRequest() override;

  // Starts a request. Returns 0, and the callback never runs, when it cannot be
  // started or when this node is not inside a tree.
  HttpClient::Id send(HttpRequestOptions options, Callback done);
  // Cancels one request, or every request of this node.
  void cancel(HttpClient::Id id);
  void cancel_all();
  // Requests sent and not yet delivered (in flight or waiting for the owner).
  std::size_t pending() const { return sent_.size(); }

protected:
  HttpRequest(const HttpRequest& other);
  void _process(double) override;
  void _exit_tree() override;

private:
  // Every request until it is delivered or cancelled.
  struct Sent {
    HttpClient::Id id;
    Callback done;
  };
  // Finished, waiting for the owner to process.
  struct Ready {
    HttpClient::Id id;
    HttpResponse response;
  };
  Callback take(HttpClient::Id id);

  std::vector<Sent> sent_;
  std::deque<Ready> ready_;
  // The client's callbacks hold this; it is cleared when the node goes.
  std::shared_ptr<HttpRequest*> self_ = std::make_shared<HttpRequest*>(this);
};

}  // namespace engine::net
