#include "framework/net/HVFsocket.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/core/HVFlog.h"
#include "framework/net/HVFsocketState.h"
#include "framework/platform/Time.h"

using platform::kNoSocket;
using platform::SocketHandle;

// ---------------------------------------------------------------------------------------
// Server

bool HVFsocket::Listen(const char* name, int port, bool threadPerConnection, bool log,
                       const char* bindAddress) {
  CopyName(name);
  threadPerConnection_ = threadPerConnection;
  TakeChannel(name, log);
  if (service_ || socket_ != kNoSocket) CloseQuietly();

  std::string address = bindAddress ? bindAddress : DefaultBindAddress();
  platform::Endpoint at;
  at.port = static_cast<uint16_t>(port);
  SocketHandle s = platform::CreateTcpSocket();
  if (s == kNoSocket || !platform::ParseIPv4(address.c_str(), at.ip) || !platform::BindSocket(s, at)) {
    platform::CloseSocket(s);
    Log("bind() failed");
    return false;
  }
  if (!platform::ListenSocket(s, kListenBacklog)) {
    platform::CloseSocket(s);
    Log("listen() failed");
    return false;
  }
  socket_ = s;
  auto state = std::make_shared<ServiceState>();
  state->fd = s;
  state->fdOpen = true;
  service_ = state;
  bool logging = logging_;
  int channel = logChannel_;
  bool perConnection = threadPerConnection_;
  if (!serviceThread_.Start(name_, platform::Priority::Normal, [this, state, logging, channel, perConnection] {
        AcceptLoop(this, state, logging, channel, perConnection);
      })) {
    service_.reset();
    platform::CloseSocket(s);
    socket_ = kNoSocket;
    Log("listen() failed");
    return false;
  }
  return true;
}

void HVFsocket::AcceptLoop(HVFsocket* server, std::shared_ptr<ServiceState> state, bool logging,
                           int channel, bool perConnection) {
  {
    std::lock_guard<std::mutex> lk(state->m);
    state->thread = std::this_thread::get_id();
  }
  if (logging) theLog().Write(channel, "waiting connection...");
  for (;;) {
    platform::Endpoint peer;
    SocketHandle c = platform::AcceptSocket(state->fd, peer);
    if (c == kNoSocket) {
      int err = platform::LastSocketError();
      bool closing;
      {
        std::lock_guard<std::mutex> lk(state->m);
        closing = state->closing;
      }
      if (!closing && platform::IsTransientAcceptError(err)) {
        // A connection that vanished before it was taken, or a short lack of descriptors,
        // must not end the service for every later client.
        if (platform::IsResourceAcceptError(err)) platform::SleepMs(100);
        continue;
      }
      if (logging) theLog().Write(channel, "accept() failed");
      break;
    }
    if (logging) {
      theLog().Write(channel, "connection accepted  from %d.%d.%d.%d", peer.ip[0], peer.ip[1], peer.ip[2],
                     peer.ip[3]);
    }
    HVFsocket* copy = nullptr;
    {
      // The owner sets `closing` under this lock before it may go away, so the server
      // object is only touched while it is known to exist.
      std::lock_guard<std::mutex> lk(state->m);
      if (state->closing) {
        platform::CloseSocket(c);
        break;
      }
      copy = server->Clone();
      copy->Attach(c);
      if (!perConnection) state->serving = c;
    }
    if (perConnection) {
      if (!platform::StartDetached(copy->name_, platform::Priority::Normal, [copy] { ServeConnection(copy); })) {
        copy->CloseQuietly();
        delete copy;
      }
      continue;
    }
    copy->Run();
    {
      // Cleared before the socket is closed, so the owner never shuts down a reused number.
      std::lock_guard<std::mutex> lk(state->m);
      state->serving = kNoSocket;
    }
    copy->CloseQuietly();
    delete copy;
  }
  state->CloseFd();
  state->End();
}

void HVFsocket::ServeConnection(HVFsocket* copy) {
  copy->Run();
  copy->CloseQuietly();
  delete copy;
}

void HVFsocket::StopService() {
  std::shared_ptr<ServiceState> state = std::move(service_);
  if (!state) return;
  bool ended;
  {
    std::unique_lock<std::mutex> lk(state->m);
    state->closing = true;
    if (state->fdOpen) platform::ShutdownSocket(state->fd);
    // A connection served on the accept thread is ended too, so that the thread (and
    // with it the port) is free again at once.
    if (state->serving != kNoSocket) platform::ShutdownSocket(state->serving);
    // Closed from a connection served on the service thread itself: that thread ends
    // after its handler returns, it cannot be waited for here.
    bool self = state->thread == std::this_thread::get_id();
    ended = !self && state->cv.wait_for(lk, std::chrono::milliseconds(kStopWaitMs), [&] { return state->ended; });
  }
  if (ended) {
    serviceThread_.Join();
  } else {
    // A handler that does not react to its closed socket keeps running on its own; it no
    // longer touches this object and closes its descriptor when it ends.
    serviceThread_.Detach();
  }
  socket_ = kNoSocket;  // closed by the service thread
}
